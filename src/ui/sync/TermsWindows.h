#pragma once

#include <QString>

class QWidget;

// After the login: the installation must have accepted terms, and accepts newer ones now
// or stops. "" lets the start-up continue; a service that does not answer lets it too.
// The splash window, when given, is hidden while the terms are shown.
QString TermsCheck(QWidget* splash = nullptr);

// The terms for reading, from the main window's link.
void ViewTerms(QWidget* parent = nullptr);
