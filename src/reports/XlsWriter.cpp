/*
 * Writes BIFF2 worksheet records to the caller's device: a little-endian 16-bit type, a 16-bit
 * body length and the body. Cells share a head of row, column and three attribute bytes. WriteBof
 * goes first, the cells follow, and WriteEof goes last. Each write returns false on a missing
 * device or a short write.
 */
#include "reports/XlsWriter.h"

#include "reports/ReportContext.h"

#include <QtEndian>

namespace {

void Put16(QByteArray& out, quint16 value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>(value >> 8));
}

} // namespace

bool TXLSWriter::Record(quint16 type, const QByteArray& body)
{
    QByteArray record;
    record.reserve(4 + body.size());
    Put16(record, type);
    Put16(record, static_cast<quint16>(body.size()));
    record.append(body);
    return m_device && m_device->write(record) == record.size();
}

QByteArray TXLSWriter::CellAttributes(int flags)
{
    // Flags 0x1 and 0x2 set the top bits of the first byte, flags 0x4 to 0x40 map to bits 0x80
    // down to 0x08 of the third byte, and the middle byte stays zero.
    QByteArray a(3, '\0');
    if (flags & 0x0001)
        a[0] = static_cast<char>(a[0] | 0x80);
    if (flags & 0x0002)
        a[0] = static_cast<char>(a[0] | 0x40);
    quint8 b2 = 0;
    if (flags & 0x0004)
        b2 |= 0x80;
    if (flags & 0x0008)
        b2 |= 0x40;
    if (flags & 0x0010)
        b2 |= 0x20;
    if (flags & 0x0020)
        b2 |= 0x10;
    if (flags & 0x0040)
        b2 |= 0x08;
    // The low three bits take a single value: the first of 0x80, 0x100, 0x200 and 0x400 that is
    // set gives 1 to 4, so 0x180 yields 1.
    if (flags & 0x0080)
        b2 |= 1;
    else if (flags & 0x0100)
        b2 |= 2;
    else if (flags & 0x0200)
        b2 |= 3;
    else if (flags & 0x0400)
        b2 |= 4;
    a[2] = static_cast<char>(b2);
    return a;
}

QByteArray TXLSWriter::CellHead(int row, int column, int flags) const
{
    QByteArray head;
    Put16(head, static_cast<quint16>(row));
    Put16(head, static_cast<quint16>(column));
    head.append(CellAttributes(flags));
    return head;
}

bool TXLSWriter::WriteBof()
{
    QByteArray bof;
    Put16(bof, 0x0000);
    Put16(bof, 0x0010);
    QByteArray codepage;
    Put16(codepage, 1252);
    return Record(0x0009, bof) && Record(0x0042, codepage);
}

bool TXLSWriter::WriteEof()
{
    return Record(0x000A, {});
}

bool TXLSWriter::WriteText(int row, int column, int flags, const QString& text)
{
    // The text is cut to 255 characters before conversion and to 255 bytes after it, so its length
    // fits the single length byte.
    QByteArray bytes = ToWindows1252(text.left(255));
    bytes.truncate(255);
    QByteArray body = CellHead(row, column, flags);
    body.append(static_cast<char>(bytes.size()));
    body.append(bytes);
    return Record(0x0004, body);
}

bool TXLSWriter::WriteNumber(int row, int column, int flags, double value)
{
    QByteArray body = CellHead(row, column, flags);
    char raw[8];
    qToLittleEndian(value, raw);
    body.append(raw, 8);
    return Record(0x0003, body);
}

bool TXLSWriter::WriteInteger(int row, int column, int flags, qint64 value)
{
    // Values such as -1 or 70,000 do not fit the 16-bit field and go out as an 8-byte NUMBER.
    if (value < 0 || value > 65535)
        return WriteNumber(row, column, flags, static_cast<double>(value));
    QByteArray body = CellHead(row, column, flags);
    Put16(body, static_cast<quint16>(value));
    return Record(0x0002, body);
}
