#include "look/UiText.h"

QString DisplayText(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

QString UiWord(TUiWord word, int language) {
    const int l = (language >= 0 && language <= 2) ? language : 0;
    switch (word) {
    case TUiWord::Language: {
        static const char16_t* const t[] = {u"Language", u"Lingua", u"Idioma"};
        return QString::fromUtf16(t[l]);
    }
    case TUiWord::Menu: {
        static const char16_t* const t[] = {u"Menu", u"Menu", u"Menu"};
        return QString::fromUtf16(t[l]);
    }
    case TUiWord::Questions: {
        static const char16_t* const t[] = {u"Questions", u"Domande", u"Questões"};
        return QString::fromUtf16(t[l]);
    }
    case TUiWord::OrderItems: {
        static const char16_t* const t[] = {u"Items to arrange", u"Elementi da ordinare", u"Itens a ordenar"};
        return QString::fromUtf16(t[l]);
    }
    }
    return {};
}
