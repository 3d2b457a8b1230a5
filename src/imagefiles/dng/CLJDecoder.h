#pragma once

#include "imagefiles/dng/CDNGTempMemory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The result of one lossless-JPEG decode: lines x samples-per-line x components values, each
// line component-interleaved.
struct tagLJDecodeData {
    CDNGTempMemory samples;
    uint16_t samplesPerLine = 0;
    uint16_t lines = 0;
    uint16_t precision = 0;
    uint16_t components = 0;
    int16_t error = 0;
};

struct tagHuffmanDecodeData {
    uint16_t length = 0;
    uint16_t code = 0;
    uint8_t symbol = 0;
};

struct tagHuffmanDecodeTable {
    uint8_t h = 0;
    uint8_t v = 0;
    std::vector<tagHuffmanDecodeData> codes;
    // Canonical codes of one length are consecutive: the first code of each length and the
    // index of its entry let a lookup stop without walking the table.
    int32_t firstCode[17] = {};
    int32_t count[17] = {};
    int32_t firstIndex[17] = {};
};

struct tagScanHeader {
    std::vector<uint8_t> tableSelector;
    uint8_t predictor = 1;
    uint8_t pointTransform = 0;
    std::vector<uint16_t> running;
    uint16_t* cursor = nullptr;
};

// Reading past the data: the operation that ran out is recorded instead of thrown, so that no
// exception leaves the decoder.
struct EBufferError {
    bool raised = false;
    std::string operation;
};

// Byte and bit reader over one JPEG stream with byte stuffing; it never reads outside
// [data, end).
class CInBitStream {
public:
    CInBitStream(const uint8_t* data, size_t length);
    virtual ~CInBitStream() = default;

    int GetByte();
    int GetWord();
    // The next n bits, most significant first; minus the marker code when a marker stands in
    // the way; 0 with the buffer error raised when the data ends.
    int GetBits(int n);

    const EBufferError& GetError() const { return m_Error; }
    int GetBitIndex() const { return m_nBitIndex; }
    bool AtOrBeyondEnd() const { return m_pCurrent >= m_pEnd; }

private:
    bool moveToWholeByte();
    void raise(const char* operation);

    static constexpr int kBitTestMaskT[8] = {1, 2, 4, 8, 16, 32, 64, 128};

    const uint8_t* m_pCurrent;
    const uint8_t* m_pEnd;
    int m_nBitIndex = 7;
    bool m_fNoStuffedByte = true;
    bool m_fDataLeft;
    EBufferError m_Error;
};

// Decodes one lossless JPEG (process 14) held in memory: 16-bit precision, two or three
// components sampled 1 x 1, one scan, predictor 1, no point transform.
class CLJDecoder {
public:
    enum Error_Code {
        Error_None = 0,
        Error_NoSOI = 1,
        Error_Frame = 2,
        Error_NoFrame = 3,
        Error_DHT = 4,
        Error_NoCodes = 5,
        Error_Scan = 6,
        Error_NoScan = 7,
        Error_EndInByte = 8,
        Error_Memory = 9,
        Error_Buffer = 10,
    };

    CLJDecoder() = default;
    virtual ~CLJDecoder() = default;

    static bool Do(const uint8_t* data, size_t length, tagLJDecodeData& result);

    bool DoDecord(const uint8_t* data, size_t length, tagLJDecodeData& result);
    bool DoAnalysis();

    bool AnalysisMarker();
    int GetMaker();
    void AnalysisFrame();
    void AnalysisDHT();
    void AnalysisSOS();
    bool Decode(tagScanHeader& scan);
    void DecodeMCU(tagScanHeader& scan);
    void DecodeHuffmanBlock(tagScanHeader& scan, int component);
    int Decode1HuffmanCode(tagScanHeader& scan, int component);

    // Samples beyond this many per byte of stream cannot be coded (none takes less than a bit).
    static constexpr uint64_t kMaxSamplesPerByte = 8;

private:
    bool bufferFailed();
    bool frameReady();
    void setError(int code);

    std::unique_ptr<CInBitStream> m_pStream;
    tagLJDecodeData* m_pResult = nullptr;
    bool m_fSOI = false;
    std::vector<tagHuffmanDecodeTable> m_Tables;
    uint8_t m_nMaxH = 0;
    uint8_t m_nMaxV = 0;
    bool m_fScanDecoded = false;
    size_t m_nLength = 0;
};
