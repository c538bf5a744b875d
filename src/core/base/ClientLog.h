// A small plain log for the school's IT: one time-stamped line per event that went wrong (no
// connection, a refused save, a module that would not load) and per update outcome, in
// log/client.log of the data folder, for example
//   2026-12-13T21:40:05Z connection: 192.168.1.20:6573 refused (no class server answers on this port)
// It never holds an answer, a keyword or an identity: callers write none, and the student's name,
// the workstation's identity and the user's home folder are masked in every line all the same.
#pragma once

#include <QString>
#include <QtGlobal>

// Past this size the log becomes client.log.1 (the one old copy kept) and a new one starts.
inline constexpr qint64 ClientLogCapBytes = qint64(1) << 20;
// A longer text is cut: one event never fills the log.
inline constexpr qsizetype ClientLogMaxTextChars = 600;

// Appends "<UTC time> <topic>: <text>" as one line, from any thread. Never fails the caller: a log
// that cannot be written (no data folder, a full disk, something else in its place) is skipped.
void LogClientEvent(const QString& topic, const QString& text);

// DataFolder + "log/client.log"; empty while there is no data folder.
QString ClientLogPath();
