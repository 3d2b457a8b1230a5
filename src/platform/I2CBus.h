#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qv {

// 7-bit I2C addresses of what a display answers on its DDC bus: DDC/CI (0x6E/0x6F on the
// wire) and the EDID EEPROM (0xA0/0xA1).
constexpr uint8_t kDdcCiAddress = 0x37;
constexpr uint8_t kEdidAddress = 0x50;

// One I2C bus to a display. Each call is one bus transaction; false when the device did not
// acknowledge or the bus failed.
class I2CBus {
public:
    virtual ~I2CBus() = default;

    // One write message of n bytes.
    virtual bool write(uint8_t address, const uint8_t* data, size_t n) = 0;
    // One read message of n bytes.
    virtual bool read(uint8_t address, uint8_t* out, size_t n) = 0;
    // A write message followed by a read message in one transaction (repeated start), as an
    // EEPROM needs its offset and the read without a stop between them.
    virtual bool writeRead(uint8_t address, const uint8_t* data, size_t n, uint8_t* out,
                           size_t m) = 0;
};

// A Linux i2c-dev bus (/dev/i2c-N), driven with I2C_RDWR so that every write and every read
// is exactly one message, as DDC/CI requires.
class LinuxI2CBus final : public I2CBus {
public:
    // Null when the path cannot be opened for reading and writing or is not a character
    // device (a FIFO or a plain file put in its place would block or lie).
    static std::unique_ptr<LinuxI2CBus> open(const std::string& path);
    ~LinuxI2CBus() override;
    LinuxI2CBus(const LinuxI2CBus&) = delete;
    LinuxI2CBus& operator=(const LinuxI2CBus&) = delete;

    bool write(uint8_t address, const uint8_t* data, size_t n) override;
    bool read(uint8_t address, uint8_t* out, size_t n) override;
    bool writeRead(uint8_t address, const uint8_t* data, size_t n, uint8_t* out,
                   size_t m) override;

private:
    explicit LinuxI2CBus(int fd) : m_fd(fd) {}
    int m_fd;
};

} // namespace qv
