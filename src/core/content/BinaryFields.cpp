/*
 * Reads and writes little-endian fields on a QIODevice: 16- and 32-bit integers, UTF-16 texts,
 * fixed blocks and pictures, the last three each after a 32-bit length. On a random-access device
 * the reader checks each length against the bytes left before allocating; on a sequential one it
 * grows buffers only as data arrives. Pictures share large blocks, and each QByteArray is a slice
 * that keeps its block alive. The writer carries one success flag.
 */
#include "content/BinaryFields.h"

#include <QIODevice>
#include <QSysInfo>
#include <QtEndian>

#include <cstdint>
#include <cstring>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

// The largest picture block made before the device has confirmed the bytes are there.
constexpr qsizetype MaxPictureBlock = 32 << 20;

// Fresh memory costs a fault per 4 KiB page, which for tens of MiB of pictures costs more than
// copying them: the whole 2 MiB pages inside a block are asked to come as single large pages.
void PreferLargePages(char* data, qsizetype size) {
#ifdef Q_OS_LINUX
    // The start is rounded up and the end down to 2 MiB: a block at 0x1F0000 of 0x500000 bytes
    // gives 0x200000 to 0x600000, two large pages, while a block inside one page gives nothing.
    constexpr uintptr_t Large = 2 << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + Large - 1) & ~(Large - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + uintptr_t(size)) & ~(Large - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

} // namespace

// Only a random-access device gives a size to check against; for a sequential one FSize stays
// empty, and reads fall back to growing with what arrives.
TFieldReader::TFieldReader(QIODevice& device) : FDevice(device) {
    if (!device.isSequential())
        FSize = device.size();
}

std::optional<qint64> TFieldReader::remaining() const {
    if (!FSize)
        return std::nullopt;
    return std::max<qint64>(0, *FSize - FDevice.pos());
}

bool TFieldReader::raw(char* data, qint64 count) {
    while (count > 0) {
        const qint64 got = FDevice.read(data, count);
        if (got <= 0)
            return false;
        data += got;
        count -= got;
    }
    return true;
}

bool TFieldReader::byte(uint8_t& value) { return raw(reinterpret_cast<char*>(&value), 1); }

bool TFieldReader::word(uint16_t& value) {
    uchar b[2];
    if (!raw(reinterpret_cast<char*>(b), 2))
        return false;
    value = qFromLittleEndian<quint16>(b);
    return true;
}

bool TFieldReader::int32(int32_t& value) {
    uchar b[4];
    if (!raw(reinterpret_cast<char*>(b), 4))
        return false;
    value = qFromLittleEndian<qint32>(b);
    return true;
}

bool TFieldReader::bytes(QByteArray& value, qint64 count) {
    value.clear();
    if (count < 0)
        return false;
    if (const auto left = remaining()) {
        if (count > *left)
            return false;
        value.resize(count);
        char* at = value.data();
        for (qint64 done = 0; done < count;) {
            const qint64 n = std::min(PictureChunkSize, count - done);
            if (!raw(at + done, n)) {
                value.clear();
                return false;
            }
            done += n;
        }
        return true;
    }
    // Unknown size: grow only with what actually arrives.
    while (value.size() < count) {
        // Each round adds at most PictureChunkSize, so a huge length claimed on a pipe costs
        // memory only as its bytes actually come.
        const qint64 n = std::min(PictureChunkSize, count - value.size());
        const qsizetype old = value.size();
        value.resize(old + n);
        if (!raw(value.data() + old, n)) {
            value.clear();
            return false;
        }
    }
    return true;
}

bool TFieldReader::textOfSize(QString& value, int32_t count) {
    // count is in bytes of UTF-16: 10 bytes are 5 code units, and an odd count cannot be a text.
    if (count < 0 || count % 2 != 0)
        return false;
    value.clear();
    if (count == 0)
        return true;
    const qsizetype units = count / 2;
    if (const auto left = remaining()) {
        // Checked against the file, so the text is read straight into its own storage.
        if (count > *left)
            return false;
        value.resize(units);
        if (!raw(reinterpret_cast<char*>(value.data()), count)) {
            value.clear();
            return false;
        }
    } else {
        QByteArray data;
        if (!bytes(data, count))
            return false;
        value.resize(units);
        memcpy(value.data(), data.constData(), size_t(count));
    }
    // The units were copied as they lie in the file, little-endian; on a big-endian host each one
    // is swapped in place.
    if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        char16_t* at = reinterpret_cast<char16_t*>(value.data());
        for (qsizetype i = 0; i < units; ++i)
            at[i] = qFromLittleEndian<quint16>(at[i]);
    }
    return true;
}

bool TFieldReader::text(QString& value) {
    int32_t count = 0;
    return int32(count) && textOfSize(value, count);
}

bool TFieldReader::optionalText(QString& value) {
    int32_t count = 0;
    if (!int32(count))
        return false;
    // Zero and a negative length both give an empty text here, whereas text() refuses a negative
    // one.
    if (count <= 0) {
        value.clear();
        return true;
    }
    return textOfSize(value, count);
}

bool TFieldReader::block(void* field, int fieldSize) {
    int32_t count = 0;
    // A stored length shorter than the field leaves the bytes past it as they were; a longer one
    // is refused before anything is read.
    if (!int32(count) || count < 0 || count > fieldSize)
        return false;
    return raw(static_cast<char*>(field), count);
}

bool TFieldReader::picture(QByteArray& value) {
    int32_t count = 0;
    if (!int32(count))
        return false;
    // The length is taken as unsigned: a stored -1 becomes 4294967295, which a known file size
    // refuses and a sequential device reaches only by growing as bytes arrive.
    const auto size = static_cast<qint64>(static_cast<uint32_t>(count));
    switch (size == 0 ? TBlockRead::NotTaken : pictureInBlock(value, size)) {
    case TBlockRead::Read:
        return true;
    case TBlockRead::Failed:
        value.clear();
        return false;
    case TBlockRead::NotTaken:
        break;
    }
    return bytes(value, size);
}

TFieldReader::TBlockRead TFieldReader::pictureInBlock(QByteArray& value, qint64 count) {
    const auto left = remaining();
    if (left ? count > *left : count >= MaxPictureBlock)
        return TBlockRead::NotTaken; // an unknown length beyond the largest block grows only with what arrives
    // Each picture is followed by the zero QByteArray keeps after its data.
    const qint64 need = count + 1;
    // A new block is made when there is none yet or too little room is left; the old one is
    // released here but lives on in every picture still pointing into it.
    if (!FBlock.d || FBlock.constAllocatedCapacity() - FBlockUsed < need) {
        const qsizetype size = std::max<qint64>(FNextBlock, need);
        auto block = QTypedArrayData<char>::allocate(size);
        if (!block.first)
            return TBlockRead::NotTaken;
        PreferLargePages(block.second, size);
        FBlock = QByteArray::DataPointer(block.first, block.second, 0);
        FBlockUsed = 0;
        // Each new block asks for twice the last, up to MaxPictureBlock; a larger picture still
        // fits because need wins in the max above.
        FNextBlock = std::min(MaxPictureBlock, FNextBlock * 2);
    }
    char* at = FBlock.data() + FBlockUsed;
    for (qint64 done = 0; done < count;) {
        const qint64 n = std::min(PictureChunkSize, count - done);
        // A failed read leaves FBlockUsed where it was, so the next picture writes over the
        // partial bytes.
        if (!raw(at + done, n))
            return TBlockRead::Failed;
        done += n;
    }
    at[count] = '\0';
    // The value holds a reference to the block, which lives as long as any of its pictures.
    QByteArray::DataPointer slice(FBlock);
    slice.ptr = at;
    slice.size = count;
    value = QByteArray(std::move(slice));
    // The offset moves by need, not count, so the next picture never overwrites the zero after
    // this one.
    FBlockUsed += need;
    return TBlockRead::Read;
}

void TFieldWriter::raw(const void* data, qint64 count) {
    // A short or failed write clears FOk for good and every later write is skipped, so the flag
    // tells whether all fields went out whole.
    if (FOk && count > 0 && FDevice.write(static_cast<const char*>(data), count) != count)
        FOk = false;
}

void TFieldWriter::word(uint16_t value) {
    uchar b[2];
    qToLittleEndian<quint16>(value, b);
    raw(b, 2);
}

void TFieldWriter::int32(int32_t value) {
    uchar b[4];
    qToLittleEndian<qint32>(value, b);
    raw(b, 4);
}

void TFieldWriter::text(const QString& value) {
    const qsizetype units = value.size();
    // The length is in bytes, two per UTF-16 unit, as textOfSize reads it back.
    int32(static_cast<int32_t>(units * 2));
    QByteArray data(units * 2, Qt::Uninitialized);
    uchar* out = reinterpret_cast<uchar*>(data.data());
    for (qsizetype i = 0; i < units; ++i)
        qToLittleEndian<quint16>(value.at(i).unicode(), out + 2 * i);
    raw(data.constData(), data.size());
}

void TFieldWriter::block(const void* field, int size) {
    int32(size);
    raw(field, size);
}

void TFieldWriter::picture(const QByteArray& value) {
    int32(static_cast<int32_t>(value.size()));
    raw(value.constData(), value.size());
}
