#include "imagefiles/CTiffFile.h"

#include "imagefiles/StripOverlap.h"
#include "platform/codec/HeaderFile.h"
#include "platform/codec/TiffDirectory.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>
#include <unordered_set>

static_assert(sizeof(RGBColor) == 6 && std::is_trivially_copyable_v<RGBColor>,
              "rows of RGBColor are read and written as packed 16-bit triplets");

namespace {

constexpr uint16_t kTagNewSubfileType = 254;
constexpr uint16_t kTagImageWidth = 256;
constexpr uint16_t kTagImageLength = 257;
constexpr uint16_t kTagBitsPerSample = 258;
constexpr uint16_t kTagCompression = 259;
constexpr uint16_t kTagPhotometric = 262;
constexpr uint16_t kTagFillOrder = 266;
constexpr uint16_t kTagStripOffsets = 273;
constexpr uint16_t kTagSamplesPerPixel = 277;
constexpr uint16_t kTagRowsPerStrip = 278;
constexpr uint16_t kTagStripByteCounts = 279;
constexpr uint16_t kTagXResolution = 282;
constexpr uint16_t kTagYResolution = 283;
constexpr uint16_t kTagPlanarConfig = 284;
constexpr uint16_t kTagResolutionUnit = 296;
constexpr uint16_t kTagColorMap = 320;
constexpr uint16_t kTagTileWidth = 322;
constexpr uint16_t kTagTileLength = 323;
constexpr uint16_t kTagTileOffsets = 324;
constexpr uint16_t kTagTileByteCounts = 325;
constexpr uint16_t kTagIccProfile = 34675;

constexpr uint16_t kTypeShort = qv::kTiffShort;
constexpr uint16_t kTypeLong = qv::kTiffLong;
constexpr uint16_t kTypeUndefined = qv::kTiffUndefined;
// The 64-bit whole-number types of BigTIFF, which libtiff also converts in a classic file.
constexpr uint16_t kTypeLong8 = 16;
constexpr uint16_t kTypeSLong8 = 17;
// libtiff pads a strip table shorter than the image needs with zeros up to this many strips,
// and refuses the file beyond.
constexpr uint32_t kMaxPaddedStrips = 1000000;

// WriteDirEntry type codes above this mark an entry whose value is an offset.
constexpr uint16_t kOffsetMark = 30;

constexpr uint16_t kOrderII = 0x4949;
constexpr uint16_t kOrderMM = 0x4D4D;
constexpr uint16_t kVersion = qv::kTiffVersion;
constexpr int kHostLittleEndian = 100;
constexpr int kHostBigEndian = 101;

constexpr uint32_t kFirstIfdOffset = 8;
constexpr uint32_t kEntrySize = qv::kTiffEntrySize;
constexpr uint16_t kPlanarSeparate = 2;
// FillOrder 2: the first pixel of a byte in its lowest bit, which libtiff undoes byte by byte
// before it reads the samples, whatever their depth.
constexpr uint16_t kFillOrderLowBitFirst = 2;
// SetPictNum counts directories in an unsigned short.
constexpr size_t kMaxDirectories = 0xFFFF;
// Largest file offset a classic TIFF can express.
constexpr uint64_t kMaxClassicOffset = 0xFFFFFFFFull;
constexpr size_t kWhiteChunk = 1u << 20;

bool mulOk(uint64_t a, uint64_t b, uint64_t& out) {
    return !__builtin_mul_overflow(a, b, &out);
}

void putHost16(std::vector<uint8_t>& buf, uint16_t v) {
    uint8_t b[2];
    std::memcpy(b, &v, 2);
    buf.insert(buf.end(), b, b + 2);
}

void putHost32(std::vector<uint8_t>& buf, uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    buf.insert(buf.end(), b, b + 4);
}

void swapChannels(RGBColor* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        p[i].red = __builtin_bswap16(p[i].red);
        p[i].green = __builtin_bswap16(p[i].green);
        p[i].blue = __builtin_bswap16(p[i].blue);
    }
}

void maskToHighByte(RGBColor* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        p[i].red &= 0xFF00;
        p[i].green &= 0xFF00;
        p[i].blue &= 0xFF00;
    }
}

constexpr std::array<uint8_t, 256> kReversedBits = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (int bit = 0; bit < 8; ++bit) {
            r |= ((v >> bit) & 1u) << (7 - bit);
        }
        t[v] = static_cast<uint8_t>(r);
    }
    return t;
}();

void reverseBits(uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        p[i] = kReversedBits[p[i]];
    }
}

void clearColour(RGBColor& c) {
    c.red = 0;
    c.green = 0;
    c.blue = 0;
}

} // namespace

CTiffFile::CTiffFile() {
    m_nHostType = (std::endian::native == std::endian::little) ? kHostLittleEndian : kHostBigEndian;
    MemberClear();
}

CTiffFile::CTiffFile(const CTiffFile& other) : CTiffFile() {
    CopyDescription(other);
}

CTiffFile& CTiffFile::operator=(const CTiffFile& other) {
    if (this != &other) {
        CopyDescription(other);
    }
    return *this;
}

CTiffFile::~CTiffFile() {
    if (m_File.isOpen()) {
        m_File.close();
    }
}

void CTiffFile::CopyDescription(const CTiffFile& o) {
    m_nWidth = o.m_nWidth;
    m_nHeight = o.m_nHeight;
    m_nSamples = o.m_nSamples;
    m_vBits = o.m_vBits;
    m_nCompression = o.m_nCompression;
    m_nPhotometric = o.m_nPhotometric;
    m_vStripOffsets = o.m_vStripOffsets;
    m_nRowsPerStrip = o.m_nRowsPerStrip;
    m_vStripByteCounts = o.m_vStripByteCounts;
    m_nImageBytes = o.m_nImageBytes;
    m_vXResolution = o.m_vXResolution;
    m_vYResolution = o.m_vYResolution;
    m_nResolutionUnit = o.m_nResolutionUnit;
    m_vICC = o.m_vICC;
    m_vIFDOffsets = o.m_vIFDOffsets;
    m_fSwap = o.m_fSwap;
    m_nEntryCount = o.m_nEntryCount;
    m_DefData = o.m_DefData;
    m_nFileSize = o.m_nFileSize;
    m_fFileLittleEndian = o.m_fFileLittleEndian;
    m_nPlanar = o.m_nPlanar;
    m_nStripRows = o.m_nStripRows;
    m_nRowBytes = o.m_nRowBytes;
    m_fRowsReadable = o.m_fRowsReadable;
    m_fReverseBits = o.m_fReverseBits;
    m_StripOrder = o.m_StripOrder;
    m_fChainWalked = o.m_fChainWalked;
}

void CTiffFile::MemberClear() {
    m_nWidth = 0;
    m_nHeight = 0;
    m_nSamples = 0;
    m_nRowsPerStrip = 0;
    m_nImageBytes = 0;
    m_nResolutionUnit = 0;
    m_vBits.assign(1, 0);
    m_vStripOffsets.assign(1, 0);
    m_vStripByteCounts.assign(1, 0);
    m_nCompression = 1;
    m_nPhotometric = 2;
    m_vXResolution.clear();
    m_vYResolution.clear();
    m_vICC.clear();
    m_File.clearError();
    m_DefData.width = 0;
    m_DefData.height = 0;
    m_DefData.bits.clear();
    m_nPlanar = 1;
    m_nStripRows = 0;
    m_nRowBytes = 0;
    m_fRowsReadable = false;
    m_fReverseBits = false;
    m_StripOrder = StripOrder::InOrder;
}

bool CTiffFile::Open(const char* path, OpenMode mode) {
    m_nFileSize = 0;
    if (path == nullptr) {
        if (m_File.isOpen()) {
            m_File.close();
        }
        m_File.setFail();
        return false;
    }
    const qv::BinaryFileStream::Mode how =
        mode == OpenModeReadWrite ? qv::BinaryFileStream::Mode::ReadWrite
        : mode == OpenModeWrite   ? qv::BinaryFileStream::Mode::Write
                                  : qv::BinaryFileStream::Mode::Read;
    return m_File.open(path, how);
}

bool CTiffFile::Close() {
    if (m_File.fail()) {
        return false;
    }
    // An error the system reports on closing is a failed write.
    return m_File.close();
}

int CTiffFile::CheckMcnType() const {
    return m_nHostType;
}

uint16_t CTiffFile::wbtol(uint16_t v) {
    return __builtin_bswap16(v);
}

uint32_t CTiffFile::dwbtol(uint32_t v) {
    return __builtin_bswap32(v);
}

bool CTiffFile::StreamGood() const {
    return !m_File.fail();
}

uint16_t CTiffFile::Get16(const uint8_t* p) const {
    return qv::TiffByteOrder(m_fFileLittleEndian).get16(p);
}

uint32_t CTiffFile::Get32(const uint8_t* p) const {
    return qv::TiffByteOrder(m_fFileLittleEndian).get32(p);
}

bool CTiffFile::ReadAt(uint64_t offset, void* dst, uint64_t size) {
    // Every count and offset a file gives is held against its size before any read.
    if (offset > m_nFileSize || size > m_nFileSize - offset) {
        return false;
    }
    if (size == 0) {
        return true;
    }
    if (m_pHeaderSource) {
        return m_pHeaderSource->read(offset, size, static_cast<uint8_t*>(dst)) == size;
    }
    m_File.seek(offset);
    return m_File.read(dst, size);
}

bool CTiffFile::FailRead() {
    if (m_File.isOpen()) {
        m_File.close();
    }
    MemberClear();
    m_vIFDOffsets.clear();
    m_File.setFail();
    return false;
}

bool CTiffFile::ReadHeader() {
    if (!m_File.good()) {
        return FailRead();
    }
    m_nFileSize = m_File.size();
    if (m_File.fail()) {
        return FailRead();
    }
    return ReadDescription(true);
}

bool CTiffFile::ReadHeader(qv::HeaderFile& file) {
    if (m_File.isOpen() || !file.isOpen()) {
        return FailRead();
    }
    m_File.clearError();
    m_nFileSize = file.size();
    m_pHeaderSource = &file;
    const bool ok = ReadDescription(false);
    m_pHeaderSource = nullptr;
    return ok;
}

bool CTiffFile::ReadDescription(bool walkChain) {
    uint8_t head[8];
    if (!ReadAt(0, head, sizeof head)) {
        return FailRead();
    }
    qv::TiffByteOrder order;
    if (!qv::TiffByteOrder::fromMark(head, order)) {
        return FailRead();
    }
    uint16_t mark;
    std::memcpy(&mark, head, 2);
    m_fFileLittleEndian = order.littleEndian();
    m_fSwap = m_fFileLittleEndian != (m_nHostType == kHostLittleEndian);
    m_Header.order = mark;
    m_Header.version = Get16(head + 2);
    m_Header.ifdOffset = Get32(head + 4);
    if (m_Header.version != kVersion) {
        return FailRead();
    }

    m_vIFDOffsets.assign(1, m_Header.ifdOffset);
    MemberClear();
    // Further pages are not looked at unless asked for; a look at the layout leaves no file open
    // to walk them in, so it holds one page.
    m_fChainWalked = !walkChain;
    return (ReadIFD() && CheckLayout()) || FailRead();
}

void CTiffFile::WalkChain() {
    if (m_fChainWalked || m_vIFDOffsets.empty()) {
        return;
    }
    m_fChainWalked = true;
    const uint32_t first = m_vIFDOffsets[0];
    uint8_t cnt[2];
    if (!ReadAt(first, cnt, 2)) {
        return;
    }
    // A link that leaves the file or comes back to a directory already seen ends the chain
    // rather than the file.
    std::unordered_set<uint32_t> seen{first};
    uint64_t linkPos = static_cast<uint64_t>(first) + 2 +
                       static_cast<uint64_t>(Get16(cnt)) * kEntrySize;
    while (m_vIFDOffsets.size() < kMaxDirectories) {
        uint8_t link[4];
        if (!ReadAt(linkPos, link, 4)) {
            break;
        }
        const uint32_t next = Get32(link);
        if (next == 0 || !seen.insert(next).second || !ReadAt(next, cnt, 2)) {
            break;
        }
        m_vIFDOffsets.push_back(next);
        linkPos = static_cast<uint64_t>(next) + 2 + static_cast<uint64_t>(Get16(cnt)) * kEntrySize;
    }
}

bool CTiffFile::ReadDirectoryAndCheck() {
    return ReadIFD() && CheckLayout();
}

namespace {

// Bytes of one value of the types libtiff converts into a whole number of a tag (BYTE to
// SLONG8, not IFD); 0 for the others.
uint32_t numberSize(uint16_t type) {
    switch (type) {
    case qv::kTiffByte:
    case qv::kTiffSByte:
        return 1;
    case qv::kTiffShort:
    case qv::kTiffSShort:
        return 2;
    case qv::kTiffLong:
    case qv::kTiffSLong:
        return 4;
    case kTypeLong8:
    case kTypeSLong8:
        return 8;
    default:
        return 0;
    }
}

bool numberSigned(uint16_t type) {
    return type == qv::kTiffSByte || type == qv::kTiffSShort || type == qv::kTiffSLong ||
           type == kTypeSLong8;
}

// Values read from the file a block at a time, so that a long array costs no memory of its
// length.
constexpr size_t kNumberBlockBytes = size_t(256) << 10;

} // namespace

template <typename Take>
CTiffFile::EntryFault CTiffFile::EachNumber(const qv::TiffEntry& entry, uint64_t first, uint64_t n,
                                            bool bytes, Take take) {
    const bool byteType =
        bytes && (entry.type == qv::kTiffAscii || entry.type == qv::kTiffUndefined);
    const uint32_t size = byteType ? 1 : numberSize(entry.type);
    if (size == 0) {
        return EntryFault::Type;
    }
    const bool isSigned = !byteType && numberSigned(entry.type);
    const bool little = m_fFileLittleEndian;
    // One loop for each width and signedness, so that a table of millions of strips is decoded
    // at the pace of a copy.
    auto each = [&](const uint8_t* p, uint64_t k) -> bool {
        auto run = [&](auto decode, uint32_t width) {
            for (uint64_t i = 0; i < k; ++i, p += width) {
                if (!take(decode(p))) {
                    return false;
                }
            }
            return true;
        };
        const qv::TiffByteOrder order(little);
        switch (size) {
        case 1:
            return isSigned ? run([](const uint8_t* q) { return int64_t(int8_t(q[0])); }, 1)
                            : run([](const uint8_t* q) { return int64_t(q[0]); }, 1);
        case 2:
            return isSigned
                       ? run([&](const uint8_t* q) { return int64_t(int16_t(order.get16(q))); }, 2)
                       : run([&](const uint8_t* q) { return int64_t(order.get16(q)); }, 2);
        case 4:
            return isSigned
                       ? run([&](const uint8_t* q) { return int64_t(int32_t(order.get32(q))); }, 4)
                       : run([&](const uint8_t* q) { return int64_t(order.get32(q)); }, 4);
        default:
            return run(
                [&](const uint8_t* q) {
                    const uint64_t hi = order.get32(q + (little ? 4 : 0));
                    const uint64_t lo = order.get32(q + (little ? 0 : 4));
                    const uint64_t v = hi << 32 | lo;
                    // Beyond any file offset or count of a classic TIFF either way.
                    return isSigned ? int64_t(v) : int64_t(std::min<uint64_t>(v, INT64_MAX));
                },
                8);
        }
    };
    // Where the values are is decided by the whole count, as the file's writer decided it.
    if (uint64_t(entry.count) * size <= 4) {
        return each(entry.field + first * size, n) ? EntryFault::None : EntryFault::Range;
    }
    const uint64_t at = uint64_t(Get32(entry.field)) + first * size;
    const uint64_t perBlock = kNumberBlockBytes / size;
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(n, perBlock) * size));
    for (uint64_t done = 0; done < n;) {
        const uint64_t k = std::min(perBlock, n - done);
        if (!ReadAt(at + done * size, buffer.data(), k * size)) {
            return EntryFault::Unread;
        }
        if (!each(buffer.data(), k)) {
            return EntryFault::Range;
        }
        done += k;
    }
    return EntryFault::None;
}

CTiffFile::EntryFault CTiffFile::ReadOne(const qv::TiffEntry& entry, uint64_t max,
                                         uint64_t& value) {
    if (entry.count != 1) {
        return EntryFault::Count;
    }
    return EachNumber(entry, 0, 1, false, [&](int64_t v) {
        value = static_cast<uint64_t>(v);
        return v >= 0 && uint64_t(v) <= max;
    });
}

CTiffFile::EntryFault CTiffFile::ReadPerSample(const qv::TiffEntry& entry, uint32_t samples,
                                               uint16_t& value) {
    // One value serves every sample.
    if (entry.count == 1) {
        uint64_t v = 0;
        const EntryFault fault = ReadOne(entry, 0xFFFF, v);
        value = static_cast<uint16_t>(v);
        return fault;
    }
    if (entry.count < samples) {
        return EntryFault::Count;
    }
    const uint32_t size = numberSize(entry.type);
    if (size == 0) {
        return EntryFault::Type;
    }
    // libtiff reads the whole array, so all of it must lie inside the file and within what it
    // allocates for one tag; only the values it checks are read here.
    const uint64_t bytes = uint64_t(entry.count) * size;
    if (bytes > 4 && (uint64_t(Get32(entry.field)) + bytes > m_nFileSize ||
                      uint64_t(entry.count) * std::max<uint32_t>(size, 2) >
                          uint64_t(qv::HeaderFile::kMaxTiffTagBytes))) {
        return EntryFault::Unread;
    }
    bool first = true;
    const EntryFault fault = EachNumber(entry, 0, samples, false, [&](int64_t v) {
        if (v < 0 || v > 0xFFFF || (!first && v != value)) {
            return false;
        }
        value = static_cast<uint16_t>(v);
        first = false;
        return true;
    });
    if (fault != EntryFault::None) {
        return fault;
    }
    // Values past the samples are converted too, and a signed or wide one out of range fails
    // the tag; a SHORT or BYTE value cannot.
    if (entry.type == qv::kTiffShort || entry.type == qv::kTiffByte) {
        return EntryFault::None;
    }
    return EachNumber(entry, samples, entry.count - samples, false,
                      [](int64_t v) { return v >= 0 && v <= 0xFFFF; });
}

CTiffFile::EntryFault CTiffFile::ReadStripTable(const qv::TiffEntry& entry, uint32_t strips,
                                                std::vector<uint32_t>& table) {
    const uint32_t size = numberSize(entry.type);
    if (size == 0) {
        return EntryFault::Type;
    }
    // libtiff reads as many values as the image has strips, whatever the count says, and holds
    // them as 64-bit numbers.
    const uint32_t n = std::min(entry.count, strips);
    if (uint64_t(strips) * 8 > uint64_t(qv::HeaderFile::kMaxTiffTagBytes)) {
        return EntryFault::Unread;
    }
    // A short table is taken with zeros for the strips it lacks, up to libtiff's limit.
    if (n < strips && strips > kMaxPaddedStrips) {
        return EntryFault::Count;
    }
    table.clear();
    // LONG values out of line, the usual table, are read straight into place.
    if (entry.type == qv::kTiffLong && uint64_t(entry.count) * 4 > 4) {
        table.resize(n);
        if (!ReadAt(Get32(entry.field), table.data(), uint64_t(n) * 4)) {
            return EntryFault::Unread;
        }
        if (m_fFileLittleEndian != (std::endian::native == std::endian::little)) {
            for (uint32_t& v : table) {
                v = __builtin_bswap32(v);
            }
        }
        table.resize(strips, 0);
        return EntryFault::None;
    }
    table.reserve(strips);
    const EntryFault fault = EachNumber(entry, 0, n, false, [&](int64_t v) {
        // A value past 32 bits lies beyond the end of any file read here.
        if (v < 0 || v > int64_t(UINT32_MAX)) {
            return false;
        }
        table.push_back(static_cast<uint32_t>(v));
        return true;
    });
    table.resize(strips, 0);
    return fault;
}

bool CTiffFile::ReadResolution(const qv::TiffEntry& entry, std::vector<uint32_t>& resolution) {
    if (entry.count != 1) {
        return false;
    }
    if (entry.type == qv::kTiffRational) {
        uint8_t r[8];
        if (!ReadAt(Get32(entry.field), r, sizeof r)) {
            return false;
        }
        resolution = {Get32(r), Get32(r + 4)};
        return true;
    }
    // A whole number is taken as it is; libtiff also takes signed, floating and signed-fraction
    // values, which no writer uses for a resolution and which are left unread here.
    if (entry.type != qv::kTiffByte && entry.type != qv::kTiffShort &&
        entry.type != qv::kTiffLong) {
        return false;
    }
    uint64_t v = 0;
    if (ReadOne(entry, UINT32_MAX, v) != EntryFault::None) {
        return false;
    }
    resolution = {static_cast<uint32_t>(v), 1};
    return true;
}

void CTiffFile::ReadProfile(const qv::TiffEntry& entry) {
    m_vICC.clear();
    const bool bytes = entry.type == qv::kTiffByte || entry.type == qv::kTiffAscii ||
                       entry.type == qv::kTiffUndefined;
    const uint32_t size = bytes ? 1 : numberSize(entry.type);
    // A profile libtiff would not hold (more than it allocates for a tag, or outside the file)
    // is passed over, as libtiff passes it over.
    if (size == 0 || uint64_t(entry.count) * size > uint64_t(qv::HeaderFile::kMaxTiffTagBytes) ||
        (uint64_t(entry.count) * size > 4 &&
         uint64_t(Get32(entry.field)) + uint64_t(entry.count) * size > m_nFileSize)) {
        return;
    }
    if (bytes) {
        if (entry.count <= 4) {
            m_vICC.assign(entry.field, entry.field + entry.count);
            return;
        }
        m_vICC.resize(entry.count);
        if (!ReadAt(Get32(entry.field), m_vICC.data(), entry.count)) {
            m_vICC.clear();
        }
        return;
    }
    m_vICC.reserve(entry.count);
    if (EachNumber(entry, 0, entry.count, false, [&](int64_t v) {
            m_vICC.push_back(static_cast<uint8_t>(v));
            return v >= 0 && v <= 0xFF;
        }) != EntryFault::None) {
        m_vICC.clear();
    }
}

bool CTiffFile::ColorMapTaken(const qv::TiffEntry& entry, uint16_t bits) {
    // libtiff takes a colour map of three tables of 2^bits values, and passes over any other.
    if (bits > 24 || entry.count != (uint64_t(3) << bits)) {
        return false;
    }
    const uint32_t size = numberSize(entry.type);
    const uint64_t bytes = uint64_t(entry.count) * size;
    return size != 0 &&
           uint64_t(entry.count) * std::max<uint32_t>(size, 2) <=
               uint64_t(qv::HeaderFile::kMaxTiffTagBytes) &&
           (bytes <= 4 || uint64_t(Get32(entry.field)) + bytes <= m_nFileSize);
}

bool CTiffFile::ReadIFD() {
    const uint64_t offset = m_Header.ifdOffset;
    uint8_t cnt[2];
    if (!ReadAt(offset, cnt, 2)) {
        return false;
    }
    const uint16_t n = Get16(cnt);
    std::vector<uint8_t> entries(static_cast<size_t>(n) * kEntrySize);
    if (!ReadAt(offset + 2, entries.data(), entries.size())) {
        return false;
    }
    m_nEntryCount = n;

    // The tags read here, each from its first entry: libtiff passes over the repeats.
    static constexpr uint16_t kTags[] = {
        kTagImageWidth,      kTagImageLength,  kTagBitsPerSample,   kTagCompression,
        kTagPhotometric,     kTagStripOffsets, kTagSamplesPerPixel, kTagRowsPerStrip,
        kTagStripByteCounts, kTagXResolution,  kTagYResolution,     kTagPlanarConfig,
        kTagResolutionUnit,  kTagColorMap,     kTagIccProfile,      kTagFillOrder,
    };
    constexpr size_t kTagCount = std::size(kTags);
    qv::TiffEntry found[kTagCount];
    bool present[kTagCount] = {};
    const qv::TiffByteOrder order(m_fFileLittleEndian);
    bool tileTag = false;
    for (uint16_t i = 0; i < n; ++i) {
        const qv::TiffEntry entry =
            qv::decodeTiffEntry(order, entries.data() + static_cast<size_t>(i) * kEntrySize);
        tileTag = tileTag || entry.tag == kTagTileWidth || entry.tag == kTagTileLength ||
                  entry.tag == kTagTileOffsets || entry.tag == kTagTileByteCounts;
        for (size_t t = 0; t < kTagCount; ++t) {
            if (kTags[t] == entry.tag && !present[t]) {
                present[t] = true;
                found[t] = entry;
            }
        }
    }
    // libtiff takes a file with either tile size as tiled: it reads the strip tables as tile
    // tables (the tile tables, where there are both), and with one size alone finds no picture.
    // Tile tables without sizes stand in for the strip tables. Either way the strips are not the
    // picture libtiff sees, so such a file is no strip image here.
    if (tileTag) {
        return false;
    }
    auto entryOf = [&](uint16_t tag) -> const qv::TiffEntry* {
        for (size_t t = 0; t < kTagCount; ++t) {
            if (kTags[t] == tag) {
                return present[t] ? &found[t] : nullptr;
            }
        }
        return nullptr;
    };

    // In libtiff's order, and with its answers: a wrong count of a tag that shapes the image
    // refuses the file, one of any other tag leaves that tag unread.
    uint64_t v = 0;
    if (const qv::TiffEntry* e = entryOf(kTagSamplesPerPixel)) {
        if (ReadOne(*e, 0xFFFF, v) != EntryFault::None || v == 0) {
            return false;
        }
        m_nSamples = static_cast<uint16_t>(v);
    } else {
        m_nSamples = 1;
    }
    if (const qv::TiffEntry* e = entryOf(kTagCompression)) {
        if (ReadPerSample(*e, m_nSamples, m_nCompression) != EntryFault::None) {
            return false;
        }
    }
    const qv::TiffEntry* width = entryOf(kTagImageWidth);
    const qv::TiffEntry* length = entryOf(kTagImageLength);
    if (!width || !length || ReadOne(*width, UINT32_MAX, v) != EntryFault::None) {
        return false;
    }
    m_nWidth = m_DefData.width = static_cast<uint32_t>(v);
    if (ReadOne(*length, UINT32_MAX, v) != EntryFault::None) {
        return false;
    }
    m_nHeight = m_DefData.height = static_cast<uint32_t>(v);
    if (const qv::TiffEntry* e = entryOf(kTagPlanarConfig)) {
        if (ReadOne(*e, kPlanarSeparate, v) != EntryFault::None || v == 0) {
            return false;
        }
        m_nPlanar = static_cast<uint16_t>(v);
    }
    // libtiff's default: the whole image in one strip.
    uint32_t rowsPerStrip = UINT32_MAX;
    if (const qv::TiffEntry* e = entryOf(kTagRowsPerStrip)) {
        if (ReadOne(*e, UINT32_MAX, v) != EntryFault::None || v == 0) {
            return false;
        }
        m_nRowsPerStrip = rowsPerStrip = static_cast<uint32_t>(v);
    }
    uint16_t bits = 1;
    if (const qv::TiffEntry* e = entryOf(kTagBitsPerSample)) {
        if (ReadPerSample(*e, m_nSamples, bits) != EntryFault::None) {
            return false;
        }
    }
    // Samples of no bits make rows of no bytes, which libtiff refuses.
    if (bits == 0) {
        return false;
    }
    m_vBits.assign(m_nSamples, bits);
    m_DefData.bits = m_vBits;
    if (const qv::TiffEntry* e = entryOf(kTagPhotometric)) {
        if (ReadOne(*e, 0xFFFF, v) == EntryFault::None) {
            m_nPhotometric = static_cast<uint16_t>(v);
        }
    }
    if (const qv::TiffEntry* e = entryOf(kTagResolutionUnit)) {
        // Units other than none, inch and centimetre are refused by libtiff's setter.
        if (ReadOne(*e, 3, v) == EntryFault::None && v >= 1) {
            m_nResolutionUnit = static_cast<uint16_t>(v);
        }
    }
    if (const qv::TiffEntry* e = entryOf(kTagXResolution)) {
        ReadResolution(*e, m_vXResolution);
    }
    if (const qv::TiffEntry* e = entryOf(kTagYResolution)) {
        ReadResolution(*e, m_vYResolution);
    }
    if (const qv::TiffEntry* e = entryOf(kTagIccProfile)) {
        ReadProfile(*e);
    }
    // A value libtiff does not take (a count other than one, an order other than the two)
    // leaves the default, highest bit first.
    if (const qv::TiffEntry* e = entryOf(kTagFillOrder)) {
        m_fReverseBits = ReadOne(*e, 0xFFFF, v) == EntryFault::None && v == kFillOrderLowBitFirst;
    }
    // A palette image's samples are indexes into its colour map, not colours; a colour map left
    // in an RGB or grey image is no part of its pixels.
    if (const qv::TiffEntry* e = entryOf(kTagColorMap);
        e && m_nPhotometric == TiffPhotoPalette && ColorMapTaken(*e, bits)) {
        return false;
    }
    // Without its colour map, libtiff takes a palette image of whole bytes as RGB or grey
    // samples, and refuses one of fewer bits.
    if (m_nPhotometric == TiffPhotoPalette) {
        if (bits < 8) {
            return false;
        }
        m_nPhotometric = m_nSamples == 3 ? TiffPhotoRGB : TiffPhotoBlackIsZero;
    }
    // Separate planes would be read as interleaved pixels and come out scrambled.
    if (m_nPlanar == kPlanarSeparate) {
        return false;
    }

    // The strips the image has, as libtiff counts them; none refuses the file.
    const uint64_t strips = rowsPerStrip == UINT32_MAX ? (m_nHeight != 0 ? 1 : 0)
                            : m_nHeight < UINT32_MAX - (rowsPerStrip - 1)
                                ? (uint64_t(m_nHeight) + rowsPerStrip - 1) / rowsPerStrip
                                : 0;
    const qv::TiffEntry* offsets = entryOf(kTagStripOffsets);
    const qv::TiffEntry* counts = entryOf(kTagStripByteCounts);
    // libtiff works out a missing byte count for a single strip; such a file is not read here.
    if (strips == 0 || !offsets || !counts ||
        ReadStripTable(*offsets, static_cast<uint32_t>(strips), m_vStripOffsets) !=
            EntryFault::None ||
        ReadStripTable(*counts, static_cast<uint32_t>(strips), m_vStripByteCounts) !=
            EntryFault::None) {
        return false;
    }
    uint64_t sum = 0;
    for (uint32_t c : m_vStripByteCounts) {
        sum += c;
    }
    m_nImageBytes = static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
    return m_nWidth != 0;
}

uint32_t CTiffFile::BytesPerPixel() const {
    uint32_t b = 0;
    for (uint16_t bits : m_DefData.bits) {
        b += bits / 8;
    }
    return b;
}

bool CTiffFile::CheckLayout() {
    m_fRowsReadable = false;
    if (m_vStripOffsets.size() != m_vStripByteCounts.size() ||
        m_DefData.bits.size() != m_nSamples) {
        return false;
    }
    const size_t n = m_vStripOffsets.size();
    // A strip that ends past the end of the file: the file was cut short.
    auto insideFile = [&](size_t k) {
        return uint64_t(m_vStripOffsets[k]) + m_vStripByteCounts[k] <= m_nFileSize;
    };
    const uint32_t width = m_DefData.width;
    const uint32_t height = m_DefData.height;
    if (m_nCompression != 1 || width == 0 || height == 0) {
        for (size_t k = 0; k < n; ++k) {
            if (!insideFile(k)) {
                return false;
            }
        }
        return true;
    }
    // libtiff distrusts the byte counts of more than two uncompressed strips whose first two
    // differ, and reads the strips by the image's size instead; whether the counts or the size
    // tell the truth, such a file is not read here.
    if (n > 2 && m_vStripByteCounts[0] != m_vStripByteCounts[1] && m_vStripByteCounts[0] != 0 &&
        m_vStripByteCounts[1] != 0) {
        return false;
    }
    const uint64_t b = BytesPerPixel();
    uint64_t rowBytes = 0;
    uint64_t imageBytes = 0;
    if (b == 0 || !mulOk(width, b, rowBytes) || !mulOk(rowBytes, height, imageBytes) ||
        imageBytes > m_nFileSize) {
        return false;
    }
    // Each strip holds its rows from its own offset; what its byte count has beyond them is no
    // pixel. So every strip but the last holds the same number of rows, and the table has one
    // strip for each of them.
    const uint32_t stripRows =
        m_nRowsPerStrip == 0 ? height : std::min<uint32_t>(m_nRowsPerStrip, height);
    if (n == 0 || uint64_t(n - 1) * stripRows >= height || uint64_t(n) * stripRows < height) {
        return false;
    }
    const uint64_t stripBytes = uint64_t(stripRows) * rowBytes;
    const uint64_t lastBytes = uint64_t(height - uint64_t(n - 1) * stripRows) * rowBytes;
    // A strip whose rows need more than any byte count can say is too short for them.
    if ((n > 1 && stripBytes > UINT32_MAX) || lastBytes > UINT32_MAX) {
        return false;
    }
    const qv::StripRuns runs{m_vStripOffsets.data(), n, static_cast<uint32_t>(stripBytes),
                             static_cast<uint32_t>(lastBytes)};
    qv::StripSpread spread(m_nFileSize);
    for (size_t k = 0; k < n; ++k) {
        // A strip too short for its rows (an empty one among them) would leave rows to be read
        // from bytes that are not the picture's.
        if (m_vStripByteCounts[k] < runs.lengthOf(k) || !insideFile(k)) {
            return false;
        }
        spread.add(runs, k);
    }
    // Strips whose pixels share bytes (a few kilobytes posing as gigabytes of pixels) are no
    // image.
    if (spread.overlap(runs)) {
        return false;
    }
    m_nStripRows = stripRows;
    m_nRowBytes = rowBytes;
    m_StripOrder = spread.inOrder()     ? StripOrder::InOrder
                   : spread.lastFirst() ? StripOrder::LastFirst
                                        : StripOrder::Shuffled;
    // A first strip at offset 0 would hand out the file's header as pixels.
    const uint16_t depth = m_DefData.bits[0];
    m_fRowsReadable = (depth == 8 || depth == 16) && m_vStripOffsets[0] != 0;
    return true;
}

bool CTiffFile::SetPictNum(unsigned short n) {
    if (StreamGood() && n > 1) {
        WalkChain();
    }
    if (!StreamGood() || n == 0 || n > m_vIFDOffsets.size()) {
        return false;
    }
    const uint32_t offset = m_vIFDOffsets[n - 1];
    if (offset == m_Header.ifdOffset) {
        return true;
    }
    m_Header.ifdOffset = offset;
    MemberClear();
    if (!ReadDirectoryAndCheck()) {
        // Leave no half-read directory behind that a later call would take as current.
        MemberClear();
        m_Header.ifdOffset = 0;
        return false;
    }
    return true;
}

bool CTiffFile::GetSize(uint32_t& width, uint32_t& height) {
    if (!StreamGood() || m_nWidth == 0 || m_nHeight == 0) {
        return false;
    }
    width = m_nWidth;
    height = m_nHeight;
    return true;
}

bool CTiffFile::GetColorNum(unsigned short& samples) {
    if (!StreamGood()) {
        return false;
    }
    samples = m_nSamples;
    return true;
}

bool CTiffFile::GetCompression(uint32_t& compression) {
    if (!StreamGood()) {
        return false;
    }
    compression = m_nCompression;
    return true;
}

bool CTiffFile::GetPhotoInt(TiffPhotoInt& photometric) {
    if (!StreamGood()) {
        return false;
    }
    photometric = static_cast<TiffPhotoInt>(m_nPhotometric);
    return true;
}

bool CTiffFile::GetPictNum(unsigned short& directories) {
    if (!StreamGood()) {
        return false;
    }
    WalkChain();
    directories = static_cast<unsigned short>(std::min(m_vIFDOffsets.size(), kMaxDirectories));
    return true;
}

bool CTiffFile::GetICC(std::vector<uint8_t>& icc) {
    if (!StreamGood()) {
        return false;
    }
    icc = m_vICC;
    return true;
}

bool CTiffFile::GetBit(std::vector<TiffBit>& bits) {
    if (!StreamGood()) {
        return false;
    }
    bits.resize(m_nSamples);
    for (size_t i = 0; i < bits.size(); ++i) {
        if (i >= m_vBits.size() || (m_vBits[i] != 8 && m_vBits[i] != 16)) {
            return false;
        }
        bits[i] = static_cast<TiffBit>(m_vBits[i]);
    }
    return true;
}

bool CTiffFile::SetSize(uint32_t width, uint32_t height) {
    if (!StreamGood() || width == 0 || height == 0) {
        return false;
    }
    m_nWidth = width;
    m_nHeight = height;
    return true;
}

bool CTiffFile::SetBit(const std::vector<unsigned short>& bits) {
    m_vBits.resize(bits.size());
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] != 8 && bits[i] != 16) {
            return false;
        }
        m_vBits[i] = bits[i];
    }
    return true;
}

bool CTiffFile::SetICC(const std::vector<uint8_t>& icc) {
    m_vICC = icc;
    return true;
}

bool CTiffFile::PixelPosition(uint32_t x, uint32_t y, uint64_t& filePos) const {
    if (!m_fRowsReadable || x >= m_DefData.width || y >= m_DefData.height) {
        return false;
    }
    const size_t strip = y / m_nStripRows;
    if (strip >= m_vStripOffsets.size()) {
        return false;
    }
    filePos = uint64_t(m_vStripOffsets[strip]) + uint64_t(y % m_nStripRows) * m_nRowBytes +
              uint64_t(x) * BytesPerPixel();
    return true;
}

bool CTiffFile::SetReadPos(uint32_t x, uint32_t y) {
    uint64_t pos = 0;
    if (!PixelPosition(x, y, pos)) {
        return false;
    }
    m_File.seek(pos);
    return true;
}

bool CTiffFile::ReadRaw(uint64_t pos, uint8_t* data, uint64_t size) {
    m_File.seek(pos);
    if (!m_File.read(data, size)) {
        return false;
    }
    if (m_fReverseBits) {
        reverseBits(data, size);
    }
    return true;
}

bool CTiffFile::ReadPixels(uint64_t pos, uint32_t count, RGBColor* out) {
    const bool sixteen = m_DefData.bits[0] == 16;
    const uint64_t b = BytesPerPixel();
    if (b < 3 * (sixteen ? 2u : 1u)) {
        return false;
    }
    // Pixels of exactly three 16-bit samples are read straight into place.
    uint8_t* raw = reinterpret_cast<uint8_t*>(out);
    if (!sixteen || b != 6) {
        m_vScratch.resize(count * b);
        raw = m_vScratch.data();
    }
    if (!ReadRaw(pos, raw, count * b)) {
        return false;
    }
    ConvertRow(raw, out, count);
    return true;
}

bool CTiffFile::WriteRaw(uint64_t pos, const uint8_t* data, uint64_t size) {
    m_File.seek(pos);
    return m_File.write(data, size);
}

void CTiffFile::ConvertRow(const uint8_t* raw, RGBColor* out, uint32_t count) {
    const bool sixteen = m_DefData.bits[0] == 16;
    const uint32_t b = BytesPerPixel();
    if (sixteen) {
        // Extra samples (alpha and the like) are stepped over; the first three are RGB.
        if (raw != reinterpret_cast<const uint8_t*>(out)) {
            for (uint32_t i = 0; i < count; ++i) {
                std::memcpy(&out[i], raw + size_t(i) * b, 6);
            }
        }
        if (m_fSwap) {
            swapChannels(out, count);
        }
        if (!m_vBits.empty() && m_vBits[0] == 8) {
            maskToHighByte(out, count);
        }
        return;
    }
    for (uint32_t i = 0; i < count; ++i, raw += b) {
        out[i].red = static_cast<uint16_t>(raw[0] << 8);
        out[i].green = static_cast<uint16_t>(raw[1] << 8);
        out[i].blue = static_cast<uint16_t>(raw[2] << 8);
    }
}

bool CTiffFile::GetPixel(uint32_t x, uint32_t y, RGBColor& colour) {
    clearColour(colour);
    uint64_t pos = 0;
    if (!StreamGood() || !PixelPosition(x, y, pos)) {
        return false;
    }
    const uint16_t depth = m_DefData.bits[0];
    if (depth == 16) {
        if (!ReadPixels(pos, 1, &colour)) {
            clearColour(colour);
            return false;
        }
        return true;
    }
    const uint32_t b = BytesPerPixel();
    m_vScratch.resize(b);
    if (depth != 8 || b < 3 || !ReadRaw(pos, m_vScratch.data(), b)) {
        return false;
    }
    const uint8_t* px = m_vScratch.data();
    const bool wants16 = !m_vBits.empty() && m_vBits[0] == 16;
    // Widening to 16 bits fills the low byte for the upper half, so 255 reaches 65535.
    auto widen = [wants16](uint8_t v) {
        uint16_t c = static_cast<uint16_t>(v << 8);
        if (wants16 && v >= 128) {
            c |= 0xFF;
        }
        return c;
    };
    colour.red = widen(px[0]);
    colour.green = widen(px[1]);
    colour.blue = widen(px[2]);
    return true;
}

bool CTiffFile::GetLine(uint32_t row, std::vector<RGBColor>& out, uint32_t x0, uint32_t count) {
    if (!StreamGood()) {
        return false;
    }
    if (count == 0) {
        count = m_nWidth;
    }
    uint64_t pos = 0;
    if (!PixelPosition(x0, row, pos)) {
        return false;
    }
    if (static_cast<uint64_t>(x0) + count > m_DefData.width) {
        count = m_DefData.width - x0;
    }
    if (static_cast<uint64_t>(count) * BytesPerPixel() > m_nFileSize) {
        return false;
    }
    out.resize(count);
    if (!ReadPixels(pos, count, out.data())) {
        RGBColor zero;
        clearColour(zero);
        std::fill(out.begin(), out.end(), zero);
        return false;
    }
    return true;
}

bool CTiffFile::StartFileOrder() {
    m_vFileOrder.clear();
    m_nOrderAt = 0;
    m_nOrderRow = 0;
    m_nOrderLowest = 0;
    if (!StreamGood() || !m_fRowsReadable) {
        return false;
    }
    // The strips in the order they lie in the file, so that the file is read front to back
    // through the stream's buffer whatever order the table gives them in; a strip a read would
    // cost a system call for each of thousands of small strips. Each carries its offset, so
    // that no row looks the table up at random.
    if (m_StripOrder == StripOrder::Shuffled) {
        const auto [lowest, highest] =
            std::minmax_element(m_vStripOffsets.begin(), m_vStripOffsets.end());
        m_nOrderLowest = *lowest;
        m_vFileOrder.resize(m_vStripOffsets.size());
        for (size_t k = 0; k < m_vStripOffsets.size(); ++k) {
            m_vFileOrder[k] = uint64_t(m_vStripOffsets[k] - *lowest) << 32 | k;
        }
        qv::sortSpansByOffset(m_vFileOrder, *highest - *lowest);
    }
    return true;
}

bool CTiffFile::ReadNextRow(uint32_t& row, RGBColor* out) {
    const size_t n = m_vStripOffsets.size();
    if (!StreamGood() || !m_fRowsReadable || m_nOrderAt >= n) {
        return false;
    }
    size_t strip = m_nOrderAt;
    uint64_t stripAt = 0;
    switch (m_StripOrder) {
    case StripOrder::InOrder:
        stripAt = m_vStripOffsets[strip];
        break;
    case StripOrder::LastFirst:
        strip = n - 1 - m_nOrderAt;
        stripAt = m_vStripOffsets[strip];
        break;
    case StripOrder::Shuffled:
        if (m_vFileOrder.size() != n) {
            return false;
        }
        strip = static_cast<size_t>(m_vFileOrder[m_nOrderAt] & 0xFFFFFFFFu);
        stripAt = m_nOrderLowest + (m_vFileOrder[m_nOrderAt] >> 32);
        break;
    }
    const uint64_t y = uint64_t(strip) * m_nStripRows + m_nOrderRow;
    if (y >= m_DefData.height) {
        return false;
    }
    const uint64_t pos = stripAt + uint64_t(m_nOrderRow) * m_nRowBytes;
    if (++m_nOrderRow == m_nStripRows || y + 1 == m_DefData.height) {
        m_nOrderRow = 0;
        ++m_nOrderAt;
    }
    row = static_cast<uint32_t>(y);
    return ReadPixels(pos, m_DefData.width, out);
}

bool CTiffFile::GetRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                        std::vector<std::vector<RGBColor>>& rows) {
    if (x1 < x0 || y1 < y0 || y1 >= m_DefData.height) {
        return false;
    }
    rows.resize(static_cast<size_t>(y1 - y0) + 1);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].resize(static_cast<size_t>(x1 - x0) + 1);
        if (!GetLine(y0 + static_cast<uint32_t>(i), rows[i], x0, x1 - x0 + 1)) {
            return false;
        }
    }
    return true;
}

bool CTiffFile::WriteLine(uint32_t row, const std::vector<RGBColor>& in, uint32_t x0,
                          uint32_t count) {
    if (!StreamGood()) {
        return false;
    }
    if (count == 0 || count > in.size()) {
        count = static_cast<uint32_t>(std::min<size_t>(in.size(), UINT32_MAX));
    }
    if (x0 > m_nWidth || row >= m_nHeight) {
        return false;
    }
    // The start must be a pixel of the image: a row written from its end has nowhere to go.
    uint64_t pos = 0;
    if (!PixelPosition(x0, row, pos)) {
        return false;
    }
    const uint32_t n = std::min(count, m_nWidth - x0);
    if (n == 0) {
        return true;
    }
    // Only files whose pixels are exactly three samples can take RGB rows without overwriting
    // their neighbours.
    const uint32_t depth = m_DefData.bits[0];
    const uint32_t b = BytesPerPixel();
    if (depth == 16 && b == 6) {
        if (!m_fSwap && !m_fReverseBits) {
            return WriteRaw(pos, reinterpret_cast<const uint8_t*>(in.data()), uint64_t(n) * 6);
        }
        m_vScratch.resize(static_cast<size_t>(n) * 6);
        std::memcpy(m_vScratch.data(), in.data(), m_vScratch.size());
        if (m_fSwap) {
            swapChannels(reinterpret_cast<RGBColor*>(m_vScratch.data()), n);
        }
    } else if (depth == 8 && b == 3) {
        m_vScratch.resize(static_cast<size_t>(n) * 3);
        for (uint32_t i = 0; i < n; ++i) {
            m_vScratch[3 * i] = static_cast<uint8_t>(in[i].red >> 8);
            m_vScratch[3 * i + 1] = static_cast<uint8_t>(in[i].green >> 8);
            m_vScratch[3 * i + 2] = static_cast<uint8_t>(in[i].blue >> 8);
        }
    } else {
        return false;
    }
    if (m_fReverseBits) {
        reverseBits(m_vScratch.data(), m_vScratch.size());
    }
    return WriteRaw(pos, m_vScratch.data(), m_vScratch.size());
}

bool CTiffFile::WritePixel(uint32_t x, uint32_t y, const RGBColor& colour) {
    if (!StreamGood() || y >= m_nHeight || x >= m_nWidth) {
        return false;
    }
    const std::vector<RGBColor> one(1, colour);
    return WriteLine(y, one, x, 1);
}

bool CTiffFile::WriteRect(uint32_t x0, uint32_t y0,
                          const std::vector<std::vector<RGBColor>>& rows) {
    if (rows.empty()) {
        return true;
    }
    const size_t length = rows[0].size();
    for (size_t i = 0; i < rows.size(); ++i) {
        const uint64_t row = static_cast<uint64_t>(y0) + i;
        if (row > UINT32_MAX || length > UINT32_MAX ||
            !WriteLine(static_cast<uint32_t>(row), rows[i], x0, static_cast<uint32_t>(length))) {
            return false;
        }
    }
    return true;
}

void CTiffFile::WriteDirEntry(std::vector<TiffEntry>& entries, uint16_t tag, uint16_t typeCode,
                              uint32_t count, uint32_t value) {
    const bool isOffset = typeCode > kOffsetMark;
    const uint16_t type = isOffset ? static_cast<uint16_t>(typeCode - kOffsetMark) : typeCode;
    // A SHORT sits in the first two bytes of the value field; read as a big-endian 32-bit word
    // those are its high half.
    if (!isOffset && type == kTypeShort && m_nHostType == kHostBigEndian) {
        value <<= 16;
    }
    entries.push_back(TiffEntry{tag, type, count, value});
}

namespace {

// What goes into one directory of a file we write, in the host's byte order.
struct DirectoryPlan {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t samples = 0;
    uint16_t depth = 0;
    std::vector<uint16_t> bits;
    uint16_t compression = 1;
    uint16_t photometric = 2;
    uint32_t rowsPerStrip = 0;
    std::vector<uint32_t> stripOffsets;
    std::vector<uint32_t> stripByteCounts;
    uint32_t xRes[2] = {0, 1};
    uint32_t yRes[2] = {0, 1};
    uint16_t unit = 0;
    const std::vector<uint8_t>* icc = nullptr;
};

// Size of a directory at some offset together with its arrays (the part of the file between
// the directory's start and the first pixel): entry count, entries, link, BitsPerSample array,
// strip tables of several strips, two RATIONALs and the profile.
uint64_t directoryBlockSize(uint32_t samples, uint64_t strips, uint64_t iccSize) {
    const uint64_t entries = iccSize > 0 ? 14 : 13;
    const uint64_t bitsArray = samples == 3 ? 6 : 0;
    const uint64_t stripArrays = strips > 1 ? 8 * strips : 0;
    return 2 + kEntrySize * entries + 4 + bitsArray + stripArrays + 16 + iccSize;
}

// Strips of `rows` rows each, one after the other from `pixelOffset` on; the last one holds the
// rows that are left.
void planStrips(DirectoryPlan& plan, uint64_t pixelOffset, uint64_t bytesPerPixel) {
    const uint64_t rowBytes = static_cast<uint64_t>(plan.width) * bytesPerPixel;
    const uint64_t strips =
        (static_cast<uint64_t>(plan.height) + plan.rowsPerStrip - 1) / plan.rowsPerStrip;
    plan.stripOffsets.clear();
    plan.stripByteCounts.clear();
    for (uint64_t k = 0; k < strips; ++k) {
        const uint64_t firstRow = k * plan.rowsPerStrip;
        const uint64_t rowsHere = std::min<uint64_t>(plan.rowsPerStrip, plan.height - firstRow);
        plan.stripOffsets.push_back(static_cast<uint32_t>(pixelOffset + firstRow * rowBytes));
        plan.stripByteCounts.push_back(static_cast<uint32_t>(rowsHere * rowBytes));
    }
}

} // namespace

// Serialises the directory at ifdOffset and its arrays, placed right after it.
static std::vector<uint8_t> serializeDirectory(CTiffFile& tiff, uint32_t ifdOffset,
                                               const DirectoryPlan& plan, uint16_t& entryCount) {
    const size_t iccSize = plan.icc ? plan.icc->size() : 0;
    const uint32_t n = iccSize > 0 ? 14 : 13;
    const uint32_t strips = static_cast<uint32_t>(plan.stripOffsets.size());
    const uint32_t bitsArray = ifdOffset + 2 + kEntrySize * n + 4;
    const uint32_t stripArray = bitsArray + (plan.samples == 3 ? 6 : 0);
    const uint32_t xRes = stripArray + (strips > 1 ? 8 * strips : 0);

    std::vector<CTiffFile::TiffEntry> e;
    tiff.WriteDirEntry(e, kTagNewSubfileType, kTypeLong, 1, 0);
    tiff.WriteDirEntry(e, kTagImageWidth, kTypeShort, 1, plan.width);
    tiff.WriteDirEntry(e, kTagImageLength, kTypeShort, 1, plan.height);
    if (plan.samples == 3) {
        tiff.WriteDirEntry(e, kTagBitsPerSample, kOffsetMark + kTypeShort, 3, bitsArray);
    } else {
        tiff.WriteDirEntry(e, kTagBitsPerSample, kTypeShort, 1, plan.depth);
    }
    tiff.WriteDirEntry(e, kTagCompression, kTypeShort, 1, plan.compression);
    tiff.WriteDirEntry(e, kTagPhotometric, kTypeShort, 1, plan.photometric);
    if (strips == 1) {
        tiff.WriteDirEntry(e, kTagStripOffsets, kTypeLong, 1, plan.stripOffsets[0]);
    } else {
        tiff.WriteDirEntry(e, kTagStripOffsets, kOffsetMark + kTypeLong, strips, stripArray);
    }
    tiff.WriteDirEntry(e, kTagSamplesPerPixel, kTypeShort, 1, plan.samples);
    tiff.WriteDirEntry(e, kTagRowsPerStrip, kTypeLong, 1, plan.rowsPerStrip);
    if (strips == 1) {
        tiff.WriteDirEntry(e, kTagStripByteCounts, kTypeLong, 1, plan.stripByteCounts[0]);
    } else {
        tiff.WriteDirEntry(e, kTagStripByteCounts, kOffsetMark + kTypeLong, strips,
                           stripArray + 4 * strips);
    }
    tiff.WriteDirEntry(e, kTagXResolution, kOffsetMark + 5, 1, xRes);
    tiff.WriteDirEntry(e, kTagYResolution, kOffsetMark + 5, 1, xRes + 8);
    tiff.WriteDirEntry(e, kTagResolutionUnit, kTypeShort, 1, plan.unit);
    if (iccSize > 0) {
        uint32_t value = xRes + 16;
        if (iccSize <= 4) {
            // Four bytes or fewer live in the value field itself.
            value = 0;
            std::memcpy(&value, plan.icc->data(), iccSize);
        }
        tiff.WriteDirEntry(e, kTagIccProfile, kOffsetMark + kTypeUndefined,
                           static_cast<uint32_t>(iccSize), value);
    }
    entryCount = static_cast<uint16_t>(e.size());

    std::vector<uint8_t> out;
    out.reserve(directoryBlockSize(plan.samples, strips, iccSize));
    putHost16(out, entryCount);
    for (const CTiffFile::TiffEntry& entry : e) {
        putHost16(out, entry.tag);
        putHost16(out, entry.type);
        putHost32(out, entry.count);
        putHost32(out, entry.value);
    }
    putHost32(out, 0);
    if (plan.samples == 3) {
        for (uint32_t s = 0; s < 3; ++s) {
            putHost16(out, plan.bits[s] == 8 ? 8 : 16);
        }
    }
    if (strips > 1) {
        for (uint32_t o : plan.stripOffsets) {
            putHost32(out, o);
        }
        for (uint32_t c : plan.stripByteCounts) {
            putHost32(out, c);
        }
    }
    putHost32(out, plan.xRes[0]);
    putHost32(out, plan.xRes[1]);
    putHost32(out, plan.yRes[0]);
    putHost32(out, plan.yRes[1]);
    if (iccSize > 0) {
        out.insert(out.end(), plan.icc->begin(), plan.icc->end());
    }
    return out;
}

bool CTiffFile::WriteWhite(uint64_t bytes) {
    // White is all ones in both depths, so the area is written in large blocks of 0xFF.
    static const std::vector<char> white(kWhiteChunk, static_cast<char>(0xFF));
    while (bytes > 0) {
        const uint64_t chunk = std::min<uint64_t>(bytes, white.size());
        if (!m_File.write(white.data(), chunk)) {
            return false;
        }
        bytes -= chunk;
    }
    return true;
}

void CTiffFile::SetOwnRowLayout() {
    // A file laid out here: strips of whole rows, one after the other, in the host's bit order.
    m_nStripRows = std::min(m_nRowsPerStrip != 0 ? m_nRowsPerStrip : m_nHeight, m_nHeight);
    m_nRowBytes = uint64_t(m_nWidth) * BytesPerPixel();
    m_StripOrder = StripOrder::InOrder;
    m_fReverseBits = false;
    m_fChainWalked = true;
    m_fRowsReadable = m_nStripRows != 0 && !m_DefData.bits.empty() &&
                      (m_DefData.bits[0] == 8 || m_DefData.bits[0] == 16) &&
                      !m_vStripOffsets.empty() && m_vStripOffsets[0] != 0;
}

bool CTiffFile::SetHeaderNew(WriteData& data) {
    if (!m_File.good()) {
        return false;
    }
    if (data.width == 0 || data.height == 0 || data.samples == 0 || data.xRes == 0 ||
        data.yRes == 0 || data.unit == 0 || data.bits.empty() || data.bits[0] == 0) {
        return false;
    }
    // The size entries are SHORT: a larger value would be cut to its low 16 bits.
    if (data.width > 0xFFFF || data.height > 0xFFFF) {
        return false;
    }
    const uint32_t s = data.samples;
    // Kept at full width: a value whose low 16 bits read 8 or 16 is still no known depth.
    const uint32_t depth = data.bits[0];
    const bool knownSamples = (s == 1 || s == 3);
    if (knownSamples) {
        // The pixel area is laid out in one depth; a sample list that is short or mixed would
        // describe pixels other than the ones written.
        if (data.bits.size() < s) {
            return false;
        }
        for (uint32_t i = 0; i < s; ++i) {
            if (static_cast<uint32_t>(data.bits[i]) != data.bits[0]) {
                return false;
            }
        }
    }

    const uint32_t rows = data.rowsPerStrip != 0 ? data.rowsPerStrip : data.height;
    const uint64_t strips = (static_cast<uint64_t>(data.height) + rows - 1) / rows;
    const uint64_t bytesPerPixel = static_cast<uint64_t>(depth / 8) * s;
    const uint64_t pixelBytes = static_cast<uint64_t>(data.width) * data.height * bytesPerPixel;
    const uint64_t pixelOffset =
        kFirstIfdOffset + directoryBlockSize(knownSamples ? s : 1, strips, data.icc.size());
    // Every offset and count of a classic TIFF is 32 bits.
    if (pixelOffset + pixelBytes > kMaxClassicOffset) {
        return false;
    }

    std::vector<uint8_t> head;
    putHost16(head, m_nHostType == kHostLittleEndian ? kOrderII : kOrderMM);
    putHost16(head, kVersion);
    putHost32(head, kFirstIfdOffset);
    putHost16(head, static_cast<uint16_t>(data.icc.empty() ? 13 : 14));
    m_File.seek(0);
    if (!knownSamples) {
        m_File.write(head.data(), head.size());
        m_File.close();
        return false;
    }

    DirectoryPlan plan;
    plan.width = data.width;
    plan.height = data.height;
    plan.samples = s;
    plan.depth = static_cast<uint16_t>(depth);
    plan.bits.assign(data.bits.begin(), data.bits.begin() + s);
    plan.rowsPerStrip = rows;
    planStrips(plan, pixelOffset, bytesPerPixel);
    plan.xRes[0] = data.xRes;
    plan.yRes[0] = data.yRes;
    plan.unit = static_cast<uint16_t>(data.unit);
    plan.icc = &data.icc;

    uint16_t entryCount = 0;
    const std::vector<uint8_t> block = serializeDirectory(*this, kFirstIfdOffset, plan, entryCount);
    if (kFirstIfdOffset + block.size() != pixelOffset) {
        return false;
    }
    if (!m_File.write(head.data(), 8) || !m_File.write(block.data(), block.size())) {
        return false;
    }
    if (depth != 8 && depth != 16) {
        return false;
    }
    if (!WriteWhite(pixelBytes)) {
        return false;
    }

    m_nWidth = m_DefData.width = data.width;
    m_nHeight = m_DefData.height = data.height;
    m_nSamples = static_cast<uint16_t>(s);
    m_vBits.assign(s, static_cast<uint16_t>(depth));
    m_DefData.bits = m_vBits;
    m_nCompression = 1;
    m_nPhotometric = 2;
    m_nRowsPerStrip = rows;
    m_vStripOffsets = plan.stripOffsets;
    m_vStripByteCounts = plan.stripByteCounts;
    m_nImageBytes = static_cast<uint32_t>(pixelBytes);
    m_vXResolution = {data.xRes, 1};
    m_vYResolution = {data.yRes, 1};
    m_nResolutionUnit = plan.unit;
    m_vICC = data.icc;
    m_nEntryCount = entryCount;
    m_nPlanar = 1;
    m_Header =
        Header{m_nHostType == kHostLittleEndian ? kOrderII : kOrderMM, kVersion, kFirstIfdOffset};
    m_vIFDOffsets.assign(1, kFirstIfdOffset);
    m_fSwap = false;
    m_fFileLittleEndian = (m_nHostType == kHostLittleEndian);
    m_nFileSize = pixelOffset + pixelBytes;
    SetOwnRowLayout();
    return true;
}

bool CTiffFile::SetHeaderMem() {
    if (!m_File.good()) {
        return false;
    }
    const uint32_t s = m_nSamples;
    if (m_nWidth == 0 || m_nHeight == 0 || m_nWidth > 0xFFFF || m_nHeight > 0xFFFF ||
        (s != 1 && s != 3) || m_vBits.size() < s || (m_vBits[0] != 8 && m_vBits[0] != 16) ||
        m_vStripOffsets.empty() || m_vStripOffsets[0] == 0) {
        return false;
    }
    const uint16_t depth = m_vBits[0];
    for (uint32_t i = 0; i < s; ++i) {
        if (m_vBits[i] != depth) {
            return false;
        }
    }
    DirectoryPlan plan;
    plan.width = m_nWidth;
    plan.height = m_nHeight;
    plan.samples = s;
    plan.depth = depth;
    plan.bits.assign(m_vBits.begin(), m_vBits.begin() + s);
    plan.compression = m_nCompression;
    plan.photometric = m_nPhotometric;
    plan.rowsPerStrip = m_nRowsPerStrip != 0 ? m_nRowsPerStrip : m_nHeight;
    if (m_vXResolution.size() >= 2) {
        plan.xRes[0] = m_vXResolution[0];
        plan.xRes[1] = m_vXResolution[1];
    }
    if (m_vYResolution.size() >= 2) {
        plan.yRes[0] = m_vYResolution[0];
        plan.yRes[1] = m_vYResolution[1];
    }
    plan.unit = m_nResolutionUnit;
    plan.icc = &m_vICC;

    const uint32_t ifd = m_Header.ifdOffset != 0 ? m_Header.ifdOffset : kFirstIfdOffset;
    const uint64_t bytesPerPixel = static_cast<uint64_t>(depth / 8) * s;
    const uint64_t pixelBytes = static_cast<uint64_t>(m_nWidth) * m_nHeight * bytesPerPixel;
    const uint64_t strips =
        (static_cast<uint64_t>(m_nHeight) + plan.rowsPerStrip - 1) / plan.rowsPerStrip;
    const uint64_t blockEnd = ifd + directoryBlockSize(s, strips, m_vICC.size());
    const uint64_t pixelStart = m_vStripOffsets[0];
    // The directory and its arrays must not land on the pixels they describe, and the strips
    // are rewritten as one run from the first strip's offset.
    if (ifd < kFirstIfdOffset || blockEnd > kMaxClassicOffset ||
        pixelStart + pixelBytes > kMaxClassicOffset ||
        (pixelStart < blockEnd && pixelStart + pixelBytes > ifd)) {
        return false;
    }
    planStrips(plan, pixelStart, bytesPerPixel);

    uint16_t entryCount = 0;
    const std::vector<uint8_t> block = serializeDirectory(*this, ifd, plan, entryCount);
    std::vector<uint8_t> head;
    const uint16_t mark = m_nHostType == kHostLittleEndian ? kOrderII : kOrderMM;
    putHost16(head, mark);
    putHost16(head, kVersion);
    putHost32(head, ifd);
    m_File.seek(0);
    if (!m_File.write(head.data(), 8)) {
        return false;
    }
    m_File.seek(ifd);
    if (!m_File.write(block.data(), block.size())) {
        return false;
    }
    m_File.seek(pixelStart);
    if (!WriteWhite(pixelBytes)) {
        return false;
    }

    m_Header = Header{mark, kVersion, ifd};
    m_nEntryCount = entryCount;
    m_fSwap = false;
    m_fFileLittleEndian = (m_nHostType == kHostLittleEndian);
    m_DefData.width = m_nWidth;
    m_DefData.height = m_nHeight;
    m_DefData.bits.assign(s, depth);
    m_nPlanar = 1;
    m_nRowsPerStrip = plan.rowsPerStrip;
    m_vStripOffsets = plan.stripOffsets;
    m_vStripByteCounts = plan.stripByteCounts;
    m_nImageBytes = static_cast<uint32_t>(pixelBytes);
    if (m_vIFDOffsets.empty()) {
        m_vIFDOffsets.assign(1, ifd);
    }
    m_nFileSize = std::max<uint64_t>({m_nFileSize, blockEnd, pixelStart + pixelBytes});
    SetOwnRowLayout();
    return true;
}
