/*
 * Holds one process-wide TSharedState, made on first use; ResetSharedState destroys it and puts a
 * fresh one in its place.
 */
#include "SharedState.h"

#include <memory>

namespace {
std::unique_ptr<TSharedState>& Instance() {
    static std::unique_ptr<TSharedState> state = std::make_unique<TSharedState>();
    return state;
}
} // namespace

TSharedState& Shared() { return *Instance(); }

void ResetSharedState() { Instance() = std::make_unique<TSharedState>(); }

// WorkFolder is joined without a slash, so "Work/" and code "abc" give "Work/abc.qvty".
void RecomputeTestFilePaths() {
    TSharedState& s = Shared();
    const QString code = s.TestCode.get();
    s.TestFilePath.set(s.WorkFolder + code + QStringLiteral(".qvty"));
    s.AnswersFilePath.set(s.WorkFolder + code + QStringLiteral(".qvry"));
    s.HistoryFilePath.set(s.WorkFolder + code + QStringLiteral(".qvhy"));
}
