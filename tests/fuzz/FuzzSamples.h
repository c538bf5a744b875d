// Sample inputs shared by the fuzz targets and their seed generator.
#pragma once

#include "content/TestFileWriter.h"
#include "content/TestJson.h"
#include "content/TestLoader.h"
#include "run/AnswersFile.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>

#include <memory>

// Renders a 3 by 2 red image and encodes it as PNG through a QBuffer over the returned array; the
// loader's picture callback and SampleEquation both use these bytes.
inline QByteArray SamplePng() {
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QString SampleEquation() {
    // The picture is embedded as hexadecimal text, two digits per byte, between the formula
    // markers and tags, so the text grows by twice the PNG size.
    return QStringLiteral("[[START FORMULA]]<formula><immagine>") + QString::fromLatin1(SamplePng().toHex()) +
           QStringLiteral("</immagine></formula>[[END FORMULA]]");
}

// Every kind, display orders, a picture, an alternate timing.
inline std::unique_ptr<TTestModel> SampleTestSource(int variant = 0) {
    // The option and item lists are 1-based permutations of their own lengths: three options take
    // [2, 3, 1], and three items take [3, 1, 2].
    const char* json = R"({
      "TestHeaderText": "h", "TestHeaderByte": 3, "Timed": true, "TimeUnitSec": 30,
      "AltTimed": true, "AltWholeTestTimed": true, "AltTestTimeSec": 600, "AltTimingKey": "dsa",
      "FreeNavigation": true, "ShowResult": true, "TestClass": "c", "TestSubject": "s", "TestTeacher": "t",
      "Questions": [
        {"Kind": 0, "Peso": 2, "Testo": "<B>one</B>", "Immag": "p",
         "Options": [{"Testo": "a"}, {"Testo": "b", "Esatta": true}, {"Testo": "c"}], "AnswerOrder": [2, 3, 1]},
        {"Kind": 1, "Testo": "many", "Options": [{"Testo": "x", "Esatta": true}, {"Testo": "y"}]},
        {"Kind": 2, "Testo": "tf", "Vera": true},
        {"Kind": 3, "Testo": "ord", "Items": [{"Item_B": "1"}, {"Item_B": "2"}, {"Item_B": "3"}], "ItemPermutation": [3, 1, 2]},
        {"Kind": 4, "Testo": "match", "Items": [{"Item_A": "a", "Item_B": "A"}, {"Item_A": "b", "Item_B": "B"}]},
        {"Kind": 5, "Peso": 3, "Testo": "comp", "TestoComp": "x <HI>k</HI> y <HI>w</HI>", "Keywords": ["w", "k"]}
      ]})";
    auto m = std::make_unique<TTestModel>();
    QString error;
    const QByteArray png = SamplePng();
    // The callback ignores the requested name and returns the same PNG for every picture, so
    // "Immag": "p" resolves without any file.
    TestModelFromJson(QJsonDocument::fromJson(json).object(), *m, error,
                      [&](const QString&) { return std::optional<QByteArray>(png); });
    // Variant 1 switches to whole-test timing at 3600 seconds and gives choice entry 1 two
    // equations joined by " and ".
    if (variant == 1) {
        m->Timed = true;
        m->WholeTestTimed = true;
        m->TestTimeSec = 3600;
        m->ChoiceQuestions[1].Testo = SampleEquation() + QStringLiteral(" and ") + SampleEquation();
    }
    return m;
}

// Builds an answers file for the sample test; with filled false the head is left at its defaults,
// apart from question 1.
inline QByteArray SampleAnswers(bool filled) {
    auto m = SampleTestSource();
    TAnswersHead head;
    head.CurrentQuestion = 1; // a saved test is always at one of its questions
    if (filled) {
        head.TestFinished = true;
        head.CurrentQuestion = 3;
        head.TodayText = QStringLiteral("24/05/2026");
        head.CandidateName = QStringLiteral("ROSSI DSA");
        head.ClientId = QStringLiteral("AB12CD34");
        for (int k = 1; k <= 6; ++k)
            m->QuestionStates[k] = {1, uint8_t(k % 2), {0, 0}, k * 1000, 30000};
        // Sets mark 2 of choice entry 1, keeping the mark within 0 or 1.
        m->ChoiceMarks[1][2] = 1;
        m->OrderAnswers[1][1] = 2; // the first two rows swapped: still each item once
        m->OrderAnswers[1][2] = 1;
        m->KeywordAnswers[1][1].Parola = QStringLiteral("w");
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteAnswers(buffer, head, *m);
    return bytes;
}

// Covers mixed-case and unbalanced tags, attributes, a script tag, an entity, HI and IMG tags, an
// equation followed by an empty formula pair, and a picture field whose text is not all
// hexadecimal.
inline QStringList SampleMarkupTexts() {
    return {
        QStringLiteral("<b>bold</B> <i>it</i> <u>u</u> x<sup>2</sup> H<sub>2</sub>O<br>next</BR>"),
        QStringLiteral("<FONT color=\"#FF0000\">red</FONT> a<b c>d <script> \"q\"> &lt;"),
        QStringLiteral("<HI>________(1)</HI> and <HI>key</HI> <IMG src=\"EQUA_0\">"),
        QStringLiteral("eq ") + SampleEquation() + QStringLiteral(" then [[START FORMULA]] [[END FORMULA]]"),
        QStringLiteral("[[START FORMULA]]<formula><immagine>89504e47zz</immagine></formula>[[END FORMULA]]"),
    };
}
