#include "base/SharedState.h"

#include <QRegularExpression>

#include <memory>

namespace {
std::unique_ptr<TSharedState>& Instance() {
    static std::unique_ptr<TSharedState> state = std::make_unique<TSharedState>();
    return state;
}
} // namespace

TSharedState& Shared() { return *Instance(); }

void ResetSharedState() { Instance() = std::make_unique<TSharedState>(); }

QString TestFileStem(const QString& code) {
    // A server may write its code in small letters; the recovery types it in capitals, and names
    // are case-sensitive here: the files of a server's test always carry the capitals.
    static const QRegularExpression serverCode(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{8}")));
    return serverCode.match(code).hasMatch() ? code.toUpper() : code;
}

void RecomputeTestFilePaths() {
    TSharedState& s = Shared();
    const QString code = TestFileStem(s.TestCode.get());
    s.TestFilePath.set(s.WorkFolder + code + QStringLiteral(".qvty"));
    s.AnswersFilePath.set(s.WorkFolder + code + QStringLiteral(".qvry"));
    s.HistoryFilePath.set(s.WorkFolder + code + QStringLiteral(".qvhy"));
}
