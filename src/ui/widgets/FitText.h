#pragma once

#include <QString>

class QLineEdit;

// Long addresses and names in narrow display fields: the font steps down (to 9 px at
// least) until the whole text fits, and comes back up when the field grows again; the
// full text is also the tooltip.
namespace FitText {
// Refits the field whenever it is resized.
void Watch(QLineEdit* edit);
// The field's own style (colours of a status badge) without the font size.
void SetStyle(QLineEdit* edit, const QString& style);
// Refits it now, after its text changed.
void Fit(QLineEdit* edit);
} // namespace FitText
