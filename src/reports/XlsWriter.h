#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

// One worksheet of text and number cells in the Excel 2.1 format (BIFF2), appended in
// call order to a device the caller owns.
class TXLSWriter {
public:
    // The most data rows under a header row: the format's row field is 16 bits and
    // readers stop at 16,384 rows.
    static constexpr int kMaxDataRows = 16383;

    explicit TXLSWriter(QIODevice* device) : m_device(device) {}

    // BOF, then the code page (1252) so that readers take the 8-bit texts as Windows-1252.
    bool WriteBof();
    bool WriteEof();
    // A LABEL: at most 255 characters, outside Windows-1252 "?".
    bool WriteText(int row, int column, int flags, const QString& text);
    bool WriteNumber(int row, int column, int flags, double value);
    // An INTEGER holds 0 to 65,535; other whole numbers are written as a NUMBER rather
    // than wrapped.
    bool WriteInteger(int row, int column, int flags, qint64 value);

    static QByteArray CellAttributes(int flags);

private:
    bool Record(quint16 type, const QByteArray& body);
    QByteArray CellHead(int row, int column, int flags) const;

    QIODevice* m_device;
};
