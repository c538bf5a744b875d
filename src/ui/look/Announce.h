// Telling a screen reader about something that comes up on its own (a warning, an expiry, a failed
// save, the sending outcome): drawing it is not enough, a reader only follows the focus.
#pragma once

#include <QString>

#include <functional>

class QWidget;

// Sets the text as the widget's accessible description and raises an alert on the widget, so a
// reader says the text at once; a widget marked as an alert also says its name changed. An empty
// text clears the description and says nothing.
void AnnounceToReader(QWidget* widget, const QString& text);

// Makes a panel that comes up on its own an alert for assistive tools, before it is first shown.
// Some readers (AT-SPI on Linux) take no alert events, but read an alert's text as the focus enters
// it; what AnnounceToReader last said is its name when it has none of its own.
void MarkAsAlert(QWidget* widget);

// Each alert as it is raised: the widget and the text said. Qt drops accessibility events while no
// assistive tool listens, so tests see them here. An empty function stops it.
void SetAnnounceHook(std::function<void(QWidget* widget, const QString& said)> hook);
