/*
 * Wraps std::vector so that size changes go through ResizeVector and PushBack turns any exception
 * into a library Exception or UnknownException. OwnedVector stores pointers it owns and deletes
 * them when it shrinks or is destroyed. It forbids copying, which would give two vectors the same
 * pointers to delete.
 */
#pragma once

#include "zet/utils/Allocation.h"
#include "zet/utils/Exception.h"

#include <algorithm>
#include <vector>

namespace zet
{

/** The growable array of the library: every size change turns an allocation failure
    into a library error. */
template <typename T>
class Vector
{
public:
    Vector() = default;
    explicit Vector(unsigned long numElements) { Resize(numElements); }
    // Copy construction goes through operator=, so copies are sized by ResizeVector too.
    Vector(Vector const& other) { *this = other; }
    Vector& operator=(Vector const& other)
    {
        // Self-assignment does nothing. Otherwise the target is resized to other's size, larger or
        // smaller, before the elements are copied.
        if (this != &other)
        {
            Resize(other.Size());
            std::copy(other.elements.begin(), other.elements.end(), elements.begin());
        }
        return *this;
    }
    virtual ~Vector() = default;

    void Resize(unsigned long numElements) { ResizeVector(elements, numElements); }

    void PushBack(T const& value)
    {
        try
        {
            elements.push_back(value);
        }
        catch (std::bad_alloc const&)
        {
            throw Exception(String("out of memory occured"), __FILE__, __LINE__, true, false);
        }
        catch (std::exception const& e)
        {
            throw Exception(String("exception ") + e.what() + " occured", __FILE__, __LINE__, true, false);
        }
        catch (...)
        {
            throw UnknownException(__FILE__, __LINE__, true, false);
        }
    }

    unsigned long Size() const noexcept { return elements.size(); }
    bool IsEmpty() const noexcept { return elements.empty(); }
    unsigned long Capacity() const noexcept { return elements.capacity(); }
    T* GetData() noexcept { return elements.data(); }
    T const* GetData() const noexcept { return elements.data(); }
    // There is no bounds check, as with std::vector's operator[].
    T& operator[](unsigned long index) { return elements[index]; }
    T const& operator[](unsigned long index) const { return elements[index]; }
    auto begin() noexcept { return elements.begin(); }
    auto end() noexcept { return elements.end(); }
    auto begin() const noexcept { return elements.begin(); }
    auto end() const noexcept { return elements.end(); }

protected:
    std::vector<T> elements;
};

/** A vector of owned pointers: elements are deleted with the vector. */
template <typename T>
class OwnedVector : public Vector<T*>
{
public:
    using Vector<T*>::Vector;
    OwnedVector(OwnedVector const&) = delete;
    OwnedVector& operator=(OwnedVector const&) = delete;
    ~OwnedVector() override { ResizeAndDelete(0); }

    /** Deletes the elements from index n on, then resizes to n. */
    void ResizeAndDelete(unsigned long n)
    {
        // Each pointer is set to null after deletion and before Resize. An n of zero, as in the
        // destructor, deletes every element, and an n at or above Size deletes nothing.
        for (unsigned long i = n; i < this->Size(); ++i)
        {
            delete (*this)[i];
            (*this)[i] = nullptr;
        }
        this->Resize(n);
    }
};

} // namespace zet
