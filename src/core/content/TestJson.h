// A test as JSON, under the model's own names: the readable source of the example tests and the
// inspector's view of a loaded test.
//
// Source form (what TestModelFromJson reads): header values by name; the timing as Timed,
// WholeTestTimed, TestTimeSec, TimeUnitSec and the Alt... set; "Questions" in test order, each with
// Kind (0..5), Peso, Titolo, Testo, optional Immag (a picture name given to the resolver) and by kind:
// Options [{Testo, Esatta}] and AnswerOrder [slot -> option]; Vera; Items [{Item_A, Item_B}] and
// ItemPermutation [row -> item]; TestoComp with each keyword as <HI>keyword</HI> and Keywords
// (texts or {Parola, Posiz}). Indexes within the kind tables follow the order of appearance.
#pragma once

#include "content/TestModel.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

// The bytes of a picture named in the source, or nullopt when it cannot be had.
using TPictureResolver = std::function<std::optional<QByteArray>(const QString& name)>;

// Fills model (reset first) from a source object; false with a reason when the source does not
// describe a test the model can hold.
bool TestModelFromJson(const QJsonObject& source, TTestModel& model, QString& error,
                       const TPictureResolver& pictures = {});

// The loaded test: header values, counts, LimitMs over positions 0..QuestionCount, and Questions
// by test position (pictures as ImmagBytes, their size).
QJsonObject TestModelToJson(const TTestModel& model);
