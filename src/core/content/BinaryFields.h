// Little-endian fields of the program's binary files, read and written through a QIODevice.
// A length read from the file never sizes a buffer beyond what the device can still deliver.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

class QIODevice;

inline constexpr qint64 PictureChunkSize = 1 << 20;

class TFieldReader {
public:
    // The size of a random-access device is taken once: asking a file for it costs a system call.
    explicit TFieldReader(QIODevice& device);

    // Bytes left when the device knows its size.
    std::optional<qint64> remaining() const;

    bool raw(char* data, qint64 count);
    bool byte(uint8_t& value);
    bool word(uint16_t& value);
    bool int32(int32_t& value);

    // int32 byte count, then UTF-16LE. A required text fails on a negative count; an optional one
    // takes a count <= 0 as empty with nothing following. An odd count, or one beyond the end, fails.
    bool text(QString& value);
    bool optionalText(QString& value);
    // int32 N, then N bytes to the start of a field of fieldSize bytes; N beyond the field fails.
    bool block(void* field, int fieldSize);
    // int32 N taken as unsigned, then N bytes of a picture file, copied in 1 MiB chunks. The
    // pictures of one reader share a few large blocks (each value holds a reference to its block),
    // so tens of MiB of them land in few pages and few allocations.
    bool picture(QByteArray& value);

private:
    bool bytes(QByteArray& value, qint64 count);
    enum class TBlockRead : uint8_t { NotTaken, Read, Failed };
    TBlockRead pictureInBlock(QByteArray& value, qint64 count);
    bool textOfSize(QString& value, int32_t count);

    QIODevice& FDevice;
    std::optional<qint64> FSize;
    // The block the next pictures go to, and how much of it they already use.
    QByteArray::DataPointer FBlock;
    qsizetype FBlockUsed = 0;
    qsizetype FNextBlock = 2 << 20;
};

class TFieldWriter {
public:
    explicit TFieldWriter(QIODevice& device) : FDevice(device) {}

    void raw(const void* data, qint64 count);
    void byte(uint8_t value) { raw(&value, 1); }
    void word(uint16_t value);
    void int32(int32_t value);
    void text(const QString& value);
    void block(const void* field, int size);
    void picture(const QByteArray& value);

    bool ok() const { return FOk; }

private:
    QIODevice& FDevice;
    bool FOk = true;
};
