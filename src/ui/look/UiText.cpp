/*
 * Turns texts and fixed words into strings for the window's controls. UiWord, KeySheetLines and
 * StripCellText each keep their words in static tables of UTF-16 literals, with one entry per
 * language in the order English, Italian, Portuguese, and pick an entry by the language number.
 * Any language outside 0 to 2 falls back to the first entry. The functions share no state and can
 * be called in any order.
 */
#include "look/UiText.h"

QString DisplayText(const QString& text) {
    QString t = text;
    // Only CR LF pairs are replaced, so a lone CR stays as it is. The work is done on a copy, and
    // the caller's text is left unchanged.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

QString UiWord(TUiWord word, int language) {
    // A language out of range, such as -1 or 5, reads entry 0, so t[l] never indexes past the
    // three entries of a table.
    const int l = (language >= 0 && language <= 2) ? language : 0;
    switch (word) {
    case TUiWord::Language: {
        static const char16_t* const t[] = {u"Language", u"Lingua", u"Idioma"};
        // With no size given, fromUtf16 reads up to the null terminator that each u"" literal
        // carries.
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
    case TUiWord::HideTime: {
        static const char16_t* const t[] = {u"Hide the time", u"Nascondi il tempo", u"Ocultar o tempo"};
        return QString::fromUtf16(t[l]);
    }
    case TUiWord::ShowTime: {
        static const char16_t* const t[] = {u"Show the time", u"Mostra il tempo", u"Mostrar o tempo"};
        return QString::fromUtf16(t[l]);
    }
    case TUiWord::StrikeOut: {
        static const char16_t* const t[] = {u"Strike out option", u"Barra l'opzione", u"Riscar a opção"};
        return QString::fromUtf16(t[l]);
    }
    case TUiWord::RestoreOpt: {
        static const char16_t* const t[] = {u"Restore option", u"Ripristina l'opzione", u"Restaurar a opção"};
        return QString::fromUtf16(t[l]);
    }
    case TUiWord::Keys: {
        static const char16_t* const t[] = {u"Keyboard keys", u"Tasti della tastiera", u"Teclas do teclado"};
        return QString::fromUtf16(t[l]);
    }
    case TUiWord::ZoomIn: {
        static const char16_t* const t[] = {u"Larger text", u"Testo più grande", u"Texto maior"};
        return QString::fromUtf16(t[l]);
    }
    case TUiWord::ZoomOut: {
        static const char16_t* const t[] = {u"Smaller text", u"Testo più piccolo", u"Texto menor"};
        return QString::fromUtf16(t[l]);
    }
    case TUiWord::TextSize: {
        static const char16_t* const t[] = {u"Text size", u"Dimensione del testo", u"Tamanho do texto"};
        return QString::fromUtf16(t[l]);
    }
    case TUiWord::StruckNote: {
        static const char16_t* const t[] = {u"struck out", u"barrata", u"riscada"};
        return QString::fromUtf16(t[l]);
    }
    case TUiWord::StoredAnswer: {
        static const char16_t* const t[] = {u"Validate stores:", u"Conferma registra:", u"Confirmar registra:"};
        return QString::fromUtf16(t[l]);
    }
    case TUiWord::NoOption: {
        static const char16_t* const t[] = {u"no option", u"nessuna opzione", u"nenhuma opção"};
        return QString::fromUtf16(t[l]);
    }
    }
    // Reached only by a value outside the enumeration's listed words, which gives an empty string.
    return {};
}

QStringList KeySheetLines(int language) {
    // Each row is one line of the sheet with its three translations. Adding a row adds a line in
    // every language, so a new row must hold all three strings.
    static const char16_t* const lines[][3] = {
        {u"Tab / Shift+Tab: next / previous control", u"Tab / Maiusc+Tab: controllo successivo / precedente",
         u"Tab / Shift+Tab: controle seguinte / anterior"},
        {u"Space / Enter: press the focused button", u"Spazio / Invio: preme il pulsante selezionato",
         u"Espaço / Enter: pressiona o botão em foco"},
        {u"Arrow keys: choose among the markers A to E, True/False",
         u"Frecce: scelgono tra gli indicatori da A a E, Vero/Falso",
         u"Setas: escolhem entre os marcadores de A a E, Verdadeiro/Falso"},
        {u"Delete on an option: strike it out or restore it", u"Canc su un'opzione: la barra o la ripristina",
         u"Delete numa opção: risca-a ou restaura-a"},
        {u"Alt+Up / Alt+Down: move the current row (ordering, matching)",
         u"Alt+Su / Alt+Giù: spostano la riga corrente (ordinamento, abbinamento)",
         u"Alt+Cima / Alt+Baixo: movem a linha atual (ordenação, associação)"},
        {u"Question strip: arrow keys move, Enter opens the question",
         u"Striscia delle domande: le frecce si spostano, Invio apre la domanda",
         u"Faixa das questões: as setas movem, Enter abre a questão"},
        {u"Ctrl+T: hide or show the time", u"Ctrl+T: nasconde o mostra il tempo", u"Ctrl+T: oculta ou mostra o tempo"},
        {u"Ctrl+Plus / Ctrl+Minus: larger / smaller question text; Ctrl+0: back to normal size",
         u"Ctrl+Più / Ctrl+Meno: testo della domanda più grande / più piccolo; Ctrl+0: dimensione normale",
         u"Ctrl+Mais / Ctrl+Menos: texto da questão maior / menor; Ctrl+0: tamanho normal"},
        {u"F1: open or close this list (Escape closes it)", u"F1: apre o chiude questo elenco (Esc lo chiude)",
         u"F1: abre ou fecha esta lista (Esc fecha-a)"},
    };
    const int l = (language >= 0 && language <= 2) ? language : 0;
    QStringList out;
    // The lines come out in table order, so the sheet shows the rows in the order they are
    // written.
    for (const auto& line : lines)
        out << QString::fromUtf16(line[l]);
    return out;
}

QString StripCellText(int question, int look, int language) {
    // Here the rows are languages and the columns are words. Column 0 is the word for the
    // question, and columns 1 to 4 are the four looks.
    static const char16_t* const words[3][5] = {
        {u"Question", u"not answered", u"on screen", u"confirmed", u"skipped"},
        {u"Domanda", u"non trattata", u"sullo schermo", u"confermata", u"saltata"},
        {u"Questão", u"não tratada", u"na tela", u"confirmada", u"pulada"},
    };
    const int l = (language >= 0 && language <= 2) ? language : 0;
    // look is clamped to 0..3 and then shifted past column 0. Look 3 picks column 4 ("skipped"), a
    // look of 7 also reads as skipped, and -1 reads as not answered.
    const int state = qBound(0, look, 3) + 1;
    // For example, question 3 with look 2 in language 1 gives "Domanda 3, confermata".
    return QString::fromUtf16(words[l][0]) + QLatin1Char(' ') + QString::number(question) + QStringLiteral(", ") +
           QString::fromUtf16(words[l][state]);
}
