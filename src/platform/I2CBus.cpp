/*
 * Drives a Linux i2c-dev device through the I2C_RDWR ioctl. Each call builds one or two i2c_msg
 * records and submits them in a single ioctl, so writeRead's write and read form one transaction.
 * open accepts only a character device, and the destructor closes the descriptor it owns.
 */
#include "platform/I2CBus.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// The kernel takes message lengths as 16 bits.
constexpr size_t kMaxMessage = 0xFFFF;

bool transfer(int fd, i2c_msg* msgs, unsigned count) {
    i2c_rdwr_ioctl_data data{msgs, count};
    // The ioctl returns a negative value on failure, which becomes false.
    return ::ioctl(fd, I2C_RDWR, &data) >= 0;
}

} // namespace

std::unique_ptr<LinuxI2CBus> LinuxI2CBus::open(const std::string& path) {
    // O_NONBLOCK stops the open from waiting on a FIFO, and O_CLOEXEC keeps the descriptor out of
    // child processes.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<LinuxI2CBus>(new LinuxI2CBus(fd));
}

LinuxI2CBus::~LinuxI2CBus() { ::close(m_fd); }

bool LinuxI2CBus::write(uint8_t address, const uint8_t* data, size_t n) {
    // A longer length would be cut by the 16-bit len field, so it is refused before any transfer.
    if (n > kMaxMessage) {
        return false;
    }
    // Flags 0 mark a write. The const_cast only matches the kernel struct's non-const buffer
    // field.
    i2c_msg msg{address, 0, static_cast<__u16>(n), const_cast<__u8*>(data)};
    return transfer(m_fd, &msg, 1);
}

bool LinuxI2CBus::read(uint8_t address, uint8_t* out, size_t n) {
    if (n > kMaxMessage) {
        return false;
    }
    i2c_msg msg{address, I2C_M_RD, static_cast<__u16>(n), out};
    return transfer(m_fd, &msg, 1);
}

bool LinuxI2CBus::writeRead(uint8_t address, const uint8_t* data, size_t n, uint8_t* out,
                            size_t m) {
    if (n > kMaxMessage || m > kMaxMessage) {
        return false;
    }
    i2c_msg msgs[2] = {{address, 0, static_cast<__u16>(n), const_cast<__u8*>(data)},
                       {address, I2C_M_RD, static_cast<__u16>(m), out}};
    return transfer(m_fd, msgs, 2);
}

} // namespace qv
