#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace qv {

// A contiguous growable array that keeps up to N elements inside the object. Colour values are
// three doubles created and dropped per pixel, so they must never reach the heap; longer arrays
// (fit data, matrix columns) move to the heap transparently. Only trivially copyable element
// types are allowed, which keeps copies to memcpy and lets the inline buffer stay uninitialised.
template <typename T, std::size_t N> class SmallVector {
    static_assert(std::is_trivially_copyable_v<T>, "SmallVector holds plain values only");
    static_assert(N > 0, "SmallVector needs an inline capacity");

public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;
    using reference = T&;
    using const_reference = const T&;

    SmallVector() noexcept {}
    explicit SmallVector(size_type n) { resize(n); }
    SmallVector(size_type n, const T& v) { assign(n, v); }
    SmallVector(const T* p, size_type n) { assign(p, p + n); }
    SmallVector(std::initializer_list<T> init) { assign(init.begin(), init.end()); }
    SmallVector(const std::vector<T>& v) { assign(v.data(), v.data() + v.size()); }

    SmallVector(const SmallVector& o) { assign(o.begin(), o.end()); }
    SmallVector(SmallVector&& o) noexcept { takeFrom(o); }
    ~SmallVector() { release(); }

    SmallVector& operator=(const SmallVector& o) {
        if (this != &o) {
            assign(o.begin(), o.end());
        }
        return *this;
    }
    SmallVector& operator=(SmallVector&& o) noexcept {
        if (this != &o) {
            release();
            takeFrom(o);
        }
        return *this;
    }
    SmallVector& operator=(const std::vector<T>& v) {
        assign(v.data(), v.data() + v.size());
        return *this;
    }

    operator std::vector<T>() const { return std::vector<T>(begin(), end()); }

    size_type size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    size_type capacity() const noexcept { return m_heap ? m_capacity : N; }
    bool isInline() const noexcept { return m_heap == nullptr; }

    T* data() noexcept { return m_heap ? m_heap : m_inline; }
    const T* data() const noexcept { return m_heap ? m_heap : m_inline; }
    T& operator[](size_type i) noexcept { return data()[i]; }
    const T& operator[](size_type i) const noexcept { return data()[i]; }
    T& front() noexcept { return data()[0]; }
    const T& front() const noexcept { return data()[0]; }
    T& back() noexcept { return data()[m_size - 1]; }
    const T& back() const noexcept { return data()[m_size - 1]; }

    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + m_size; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + m_size; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    void reserve(size_type n) {
        if (n > capacity()) {
            grow(n);
        }
    }

    // New elements are value-initialised (zero for numbers), as with std::vector.
    void resize(size_type n) { resize(n, T()); }
    void resize(size_type n, const T& v) {
        const T value = v; // v may refer into the buffer that reserve() replaces
        reserve(n);
        T* d = data();
        for (size_type i = m_size; i < n; ++i) {
            d[i] = value;
        }
        m_size = n;
    }

    void assign(size_type n, const T& v) {
        m_size = 0;
        resize(n, v);
    }

    void assign(const T* first, const T* last) {
        const size_type n = static_cast<size_type>(last - first);
        if (n > capacity()) {
            // The source may live in our own buffer: copy before the old buffer goes.
            SmallVector tmp;
            tmp.grow(n);
            std::memcpy(tmp.data(), first, n * sizeof(T));
            tmp.m_size = n;
            *this = std::move(tmp);
            return;
        }
        if (n > 0) {
            std::memmove(data(), first, n * sizeof(T));
        }
        m_size = n;
    }

    void push_back(const T& v) {
        if (m_size == capacity()) {
            const T copy = v; // v may refer into the buffer that grow() replaces
            grow(m_size * 2);
            data()[m_size++] = copy;
            return;
        }
        data()[m_size++] = v;
    }

    void pop_back() noexcept {
        if (m_size > 0) {
            --m_size;
        }
    }

    void clear() noexcept { m_size = 0; }

    void swap(SmallVector& o) noexcept {
        SmallVector tmp(std::move(o));
        o = std::move(*this);
        *this = std::move(tmp);
    }

    friend bool operator==(const SmallVector& a, const SmallVector& b) {
        return a.m_size == b.m_size && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    void grow(size_type n) {
        T* p = new T[n];
        if (m_size > 0) {
            std::memcpy(p, data(), m_size * sizeof(T));
        }
        delete[] m_heap;
        m_heap = p;
        m_capacity = n;
    }

    void release() noexcept {
        delete[] m_heap;
        m_heap = nullptr;
        m_capacity = 0;
        m_size = 0;
    }

    // Leaves o empty and inline.
    void takeFrom(SmallVector& o) noexcept {
        if (o.m_heap) {
            m_heap = o.m_heap;
            m_capacity = o.m_capacity;
            o.m_heap = nullptr;
            o.m_capacity = 0;
        } else if (o.m_size > 0) {
            std::memcpy(m_inline, o.m_inline, o.m_size * sizeof(T));
        }
        m_size = o.m_size;
        o.m_size = 0;
    }

    T m_inline[N];
    T* m_heap = nullptr;
    size_type m_size = 0;
    size_type m_capacity = 0;
};

} // namespace qv
