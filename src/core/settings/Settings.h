// Values a deployment may change, read once at start-up. Defaults are the release values.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct TSettings {
    // Pass phrase of the string cipher that protects the identity and teacher profile files.
    QString CipherPassPhrase = QStringLiteral("loTveKa7!GUntE29");
    // Host of the maker's web server (teacher look-up, update files).
    QString WebHost;
    // Longest wait for a reply of the maker's web service, in ms: the client's own bound, so the
    // busy indicator never turns for ever on a server that accepts and stays silent.
    int WebTimeoutMs = 15000;
    // Port of the school network access.
    quint16 SchoolPort = 6573;
    // Ed25519 key that signs published releases (base64 of its 32 bytes, or PEM): the one the build
    // was given (QORV_UPDATE_PUBLIC_KEY), or "[Update] PublicKey". Empty: updates are not set up for
    // this copy. Its private half stays with the maker, never in this repository.
    QString UpdatePublicKey;
    // "[Exam] Lockdown=1": this workstation's client always runs in exam mode.
    bool ExamLockdown = false;
    // "[Exam] QuitPassword=": the hash of the school's quit password (settings/QuitPassword.h), as
    // written; empty when none is set.
    QString ExamQuitPassword;
};

// The settings in force: the defaults, overridden by an optional "QorvClient.ini" next to the program.
const TSettings& Settings();
void LoadSettings(const QString& programFolder);

// Exam mode: asked by the option "--exam" among the program's arguments (the first, the program, is
// not looked at), by the admin's setting, or by the exam session's variable QORV_EXAM_SESSION set to
// "1". Each can only turn it on.
bool ExamModeRequested(const QStringList& arguments, bool lockdownSetting, const QByteArray& sessionVariable);
