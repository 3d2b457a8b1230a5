#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// A 2-D grid stored flat. Element (i, j) lies at m_vData[j + i * m_RowNum], so the elements of
// one i are contiguous; the same convention holds for every grid and matrix in the program.
// Indices are not checked: callers keep them below m_ColNum and m_RowNum. The counts and the
// element vector are public because some callers resize m_vData directly after setting the counts.
template <typename T> class T2DArray {
public:
    T2DArray() = default;
    T2DArray(uint32_t cols, uint32_t rows, const T& value = T()) { Init(cols, rows, value); }
    T2DArray(const T2DArray&) = default;
    T2DArray& operator=(const T2DArray&) = default;
    T2DArray(T2DArray&&) noexcept = default;
    T2DArray& operator=(T2DArray&&) noexcept = default;
    virtual ~T2DArray() = default;

    void Init(uint32_t cols, uint32_t rows, const T& value = T()) {
        m_ColNum = cols;
        m_RowNum = rows;
        m_vData.clear();
        m_vData.assign(static_cast<std::size_t>(cols) * rows, value);
    }

    T Get(uint32_t i, uint32_t j) const { return m_vData[index(i, j)]; }
    void Set(uint32_t i, uint32_t j, const T& value) { m_vData[index(i, j)] = value; }

    std::size_t GetNum() const { return static_cast<std::size_t>(m_ColNum) * m_RowNum; }

    // Reverses the storage order; with the (i, j) convention this maps (i, j) to
    // (m_ColNum - 1 - i, m_RowNum - 1 - j).
    void Flip() { std::reverse(m_vData.begin(), m_vData.end()); }

    uint32_t m_ColNum = 0;
    uint32_t m_RowNum = 0;
    std::vector<T> m_vData;

private:
    std::size_t index(uint32_t i, uint32_t j) const {
        return static_cast<std::size_t>(j) + static_cast<std::size_t>(i) * m_RowNum;
    }
};
