#pragma once

#include "foundation/RGBColor.h"
#include "imagefiles/BinaryFileStream.h"

#include <cstdint>
#include <vector>

namespace qv {
class HeaderFile;
struct TiffEntry;
} // namespace qv

// Bits per sample of a CTiffFile image: the depth in which pixels are handed out and written.
enum TiffBit : uint32_t {
    TiffBit8 = 8,
    TiffBit16 = 16,
};

// PhotometricInterpretation values of baseline TIFF.
enum TiffPhotoInt : uint16_t {
    TiffPhotoWhiteIsZero = 0,
    TiffPhotoBlackIsZero = 1,
    TiffPhotoRGB = 2,
    TiffPhotoPalette = 3,
    TiffPhotoMask = 4,
    TiffPhotoSeparated = 5,
    TiffPhotoYCbCr = 6,
};

enum OpenMode : int {
    OpenModeWrite = 1,     // create or truncate, write only
    OpenModeRead = 2,      // read only
    OpenModeReadWrite = 3, // an existing file, read and write
};

// What SetHeaderNew is asked to create.
struct WriteData {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t samples = 0;      // 1 or 3
    std::vector<TiffBit> bits; // one value per sample
    uint32_t unit = 0;         // ResolutionUnit, 2 = inch
    uint32_t xRes = 0;         // dots per unit
    uint32_t yRes = 0;         // dots per unit
    std::vector<uint8_t> icc;  // empty: no profile tag
    uint32_t rowsPerStrip = 0; // 0: the whole image in one strip
};

// Our own reader and writer of uncompressed, interleaved RGB TIFF files, for the 16-bit images
// the 8-bit bitmap cannot carry. The writer lays out the whole file at once (header, directory,
// tables, profile and a white pixel area) and then overwrites pixel rows in place.
class CTiffFile {
public:
    struct TiffEntry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        uint32_t value;
    };

    // The file's own layout, used to find pixel positions.
    struct DefData {
        uint32_t width = 0;
        uint32_t height = 0;
        std::vector<uint16_t> bits;
    };

    CTiffFile();
    CTiffFile(const CTiffFile& other);
    CTiffFile& operator=(const CTiffFile& other);
    ~CTiffFile();

    bool Open(const char* path, OpenMode mode);
    bool Close();

    int CheckMcnType() const;
    static uint16_t wbtol(uint16_t v);
    static uint32_t dwbtol(uint32_t v);

    // Reading.
    bool ReadHeader();
    // The first directory's description read from a file open for its header, through that
    // file's buffer, with nothing open here: for a look at the layout, since no pixel can be read
    // afterwards. The chain of further directories is not walked, so a file holds one here.
    bool ReadHeader(qv::HeaderFile& file);
    bool SetPictNum(unsigned short n);
    bool GetSize(uint32_t& width, uint32_t& height);
    bool GetColorNum(unsigned short& samples);
    bool GetCompression(uint32_t& compression);
    bool GetPhotoInt(TiffPhotoInt& photometric);
    bool GetPictNum(unsigned short& directories);
    bool GetICC(std::vector<uint8_t>& icc);
    bool GetBit(std::vector<TiffBit>& bits);
    bool SetSize(uint32_t width, uint32_t height);
    bool SetBit(const std::vector<unsigned short>& bits);
    bool SetICC(const std::vector<uint8_t>& icc);
    bool SetReadPos(uint32_t x, uint32_t y);
    bool GetPixel(uint32_t x, uint32_t y, RGBColor& colour);
    bool GetLine(uint32_t row, std::vector<RGBColor>& out, uint32_t x0, uint32_t count);
    bool GetRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                 std::vector<std::vector<RGBColor>>& rows);
    // The image's rows in the order they lie in the file: after StartFileOrder, each call of
    // ReadNextRow hands out the next row's pixels (width of them) and its number, every row
    // once, height calls in all. A file whose strips are stored out of order is read front to
    // back all the same, in large blocks. False when a read fails or every row was handed out.
    bool StartFileOrder();
    bool ReadNextRow(uint32_t& row, RGBColor* out);

    // Writing.
    bool SetHeaderNew(WriteData& data);
    bool WriteLine(uint32_t row, const std::vector<RGBColor>& in, uint32_t x0, uint32_t count);
    bool WritePixel(uint32_t x, uint32_t y, const RGBColor& colour);
    bool WriteRect(uint32_t x0, uint32_t y0, const std::vector<std::vector<RGBColor>>& rows);
    void WriteDirEntry(std::vector<TiffEntry>& entries, uint16_t tag, uint16_t typeCode,
                       uint32_t count, uint32_t value);
    bool SetHeaderMem();

private:
    struct Header {
        uint16_t order = 0;
        uint16_t version = 0;
        uint32_t ifdOffset = 0;
    };

    // The directory block of a file we write: everything from the header up to the pixels.
    struct Layout {
        std::vector<uint8_t> block;
        uint32_t pixelOffset = 0;
        uint64_t pixelBytes = 0;
        std::vector<uint32_t> stripOffsets;
        std::vector<uint32_t> stripByteCounts;
        uint16_t entryCount = 0;
    };

    void MemberClear();
    bool FailRead();
    bool ReadDescription(bool walkChain);
    bool ReadIFD();
    bool ReadDirectoryAndCheck();
    bool CheckLayout();
    // Further directories, walked only when asked for: a chain of thousands of them costs an
    // open nothing.
    void WalkChain();
    bool StreamGood() const;
    bool ReadAt(uint64_t offset, void* dst, uint64_t size);
    // Why an entry's values were not taken, in libtiff's terms: a count it does not accept, a
    // type it does not convert, a value out of the tag's range, or values it could not read
    // (outside the file, or more than it would allocate).
    enum class EntryFault { None, Count, Type, Range, Unread };
    // Hands the values [first, first + n) of a whole-number entry, converted as libtiff converts
    // them (signed ones as they are), to take, reading them a block at a time; bytes (ASCII,
    // UNDEFINED) only when asked. The entry's count decides whether the values sit in its field.
    template <typename Take>
    EntryFault EachNumber(const qv::TiffEntry& entry, uint64_t first, uint64_t n, bool bytes,
                          Take take);
    // One value in [0, max] from an entry that must hold exactly one.
    EntryFault ReadOne(const qv::TiffEntry& entry, uint64_t max, uint64_t& value);
    // The one value of a tag libtiff reads per sample: at least `samples` values, the first
    // `samples` of them equal, all of them inside the file and within 16 bits.
    EntryFault ReadPerSample(const qv::TiffEntry& entry, uint32_t samples, uint16_t& value);
    // The first `strips` values of a strip table; a shorter table is padded with zeros.
    EntryFault ReadStripTable(const qv::TiffEntry& entry, uint32_t strips,
                              std::vector<uint32_t>& table);
    bool ReadResolution(const qv::TiffEntry& entry, std::vector<uint32_t>& resolution);
    void ReadProfile(const qv::TiffEntry& entry);
    bool ColorMapTaken(const qv::TiffEntry& entry, uint16_t bits);
    uint16_t Get16(const uint8_t* p) const;
    uint32_t Get32(const uint8_t* p) const;
    uint32_t BytesPerPixel() const;
    // Where pixel x of row y lies in the file: row y is row y % rows of strip y / rows, from
    // that strip's own offset.
    bool PixelPosition(uint32_t x, uint32_t y, uint64_t& filePos) const;
    // The file's bytes at pos, each byte's bits in the usual order.
    bool ReadRaw(uint64_t pos, uint8_t* data, uint64_t size);
    // count pixels from pos, handed out as RGB in the depth asked for.
    bool ReadPixels(uint64_t pos, uint32_t count, RGBColor* out);
    // A row's samples, as raw bytes from the file, handed out as RGB in the depth asked for;
    // raw may be out itself for pixels of three 16-bit samples.
    void ConvertRow(const uint8_t* raw, RGBColor* out, uint32_t count);
    // Bytes already in the file's byte and bit order, written at pos.
    bool WriteRaw(uint64_t pos, const uint8_t* data, uint64_t size);
    bool BuildLayout(const WriteData& data, Layout& layout);
    void SetOwnRowLayout();
    bool WriteWhite(uint64_t bytes);
    void CopyDescription(const CTiffFile& other);

    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    uint16_t m_nSamples = 0;
    std::vector<uint16_t> m_vBits;
    uint16_t m_nCompression = 1;
    uint16_t m_nPhotometric = 2;
    std::vector<uint32_t> m_vStripOffsets;
    uint32_t m_nRowsPerStrip = 0;
    std::vector<uint32_t> m_vStripByteCounts;
    uint32_t m_nImageBytes = 0;
    std::vector<uint32_t> m_vXResolution;
    std::vector<uint32_t> m_vYResolution;
    uint16_t m_nResolutionUnit = 0;
    std::vector<uint8_t> m_vICC;
    std::vector<uint32_t> m_vIFDOffsets;
    qv::BinaryFileStream m_File;
    Header m_Header;
    bool m_fSwap = false;
    uint16_t m_nEntryCount = 0;
    int m_nHostType = 100;
    DefData m_DefData;

    // How the strips lie in the file, as the layout check found them.
    enum class StripOrder : uint8_t { InOrder, LastFirst, Shuffled };

    // Not part of the file's description: the file's size when it was read or laid out, the
    // byte order of its numbers, planar configuration, the rows of a strip and the bytes of a
    // row as pixels are read, whether the layout lets rows be read at all, whether each byte's
    // bits come lowest first (FillOrder 2), the strips' order, whether the chain of directories
    // was walked, and a scratch row for conversions.
    uint64_t m_nFileSize = 0;
    bool m_fFileLittleEndian = true;
    uint16_t m_nPlanar = 1;
    uint32_t m_nStripRows = 0;
    uint64_t m_nRowBytes = 0;
    bool m_fRowsReadable = false;
    bool m_fReverseBits = false;
    StripOrder m_StripOrder = StripOrder::InOrder;
    bool m_fChainWalked = true;
    std::vector<uint8_t> m_vScratch;
    // Rows handed out in file order: the strips sorted by offset (offset - lowest << 32 |
    // strip) when they are shuffled, the lowest offset, the next strip's place in that order and
    // the next row within it.
    std::vector<uint64_t> m_vFileOrder;
    uint64_t m_nOrderLowest = 0;
    size_t m_nOrderAt = 0;
    uint32_t m_nOrderRow = 0;
    // While a description is read from a header file: where the bytes come from.
    qv::HeaderFile* m_pHeaderSource = nullptr;
};
