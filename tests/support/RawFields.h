// The fields of the program's binary files written by hand, little-endian, independent of the
// program's own writer, so tests can count offsets and damage single bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <initializer_list>

struct TRaw {
    QByteArray b;
    TRaw& i32(int32_t v) {
        char x[4];
        qToLittleEndian<qint32>(v, x);
        b.append(x, 4);
        return *this;
    }
    TRaw& u8(uint8_t v) {
        b.append(char(v));
        return *this;
    }
    TRaw& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    // A string: its byte count, then UTF-16LE code units.
    TRaw& text(const QString& s) {
        i32(int32_t(s.size() * 2));
        for (QChar c : s)
            u16(c.unicode());
        return *this;
    }
    // A block: its byte count, then the bytes.
    TRaw& block(std::initializer_list<uint8_t> bytes) {
        i32(int32_t(bytes.size()));
        for (uint8_t x : bytes)
            u8(x);
        return *this;
    }
};
