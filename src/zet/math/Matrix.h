#pragma once

#include "zet/files/File.h"
#include "zet/math/Vector.h"
#include "zet/text/String.h"

#include <complex>
#include <iosfwd>

namespace zet
{

/** A dense matrix of float or double, stored row after row: element (r, c) is at index
    numColumns × r + c. */
template <typename T>
class Matrix
{
public:
    Matrix() = default;
    Matrix(unsigned long long numRows, unsigned long long numColumns, T initialValue);
    Matrix(Matrix const&) = default;
    Matrix& operator=(Matrix const&) = default;
    virtual ~Matrix() = default;

    /** Multiplies every element by the element at the same index of other, which must
        have as many elements. */
    virtual void ElementWiseMultiply(Matrix const& other);
    /** out = this × in; in must hold numColumns values. out may be in. */
    virtual void Multiply(Vector<T>& out, Vector<T> const& in) const;
    /** The same product, as a numRows × 1 matrix. */
    virtual void Multiply(Matrix& out, Vector<T> const& in) const;
    virtual void Multiply(Vector<std::complex<T>>& out, Vector<std::complex<T>> const& in) const;

    /** Value texts with numDecimals decimals. An empty name prints no name line. */
    virtual void Print(std::ostream& stream, unsigned int numDecimals, String const& name) const;
    virtual void PrintMatlabLike(std::ostream& stream, unsigned int numDecimals, String const& name) const;
    virtual void PrintLatexLike(std::ostream& stream, unsigned int numDecimals, String const& name) const;
    /** Value texts by a printf-style format, such as "%.3e". */
    virtual void Print(std::ostream& stream, String const& format, String const& name) const;
    virtual void PrintMatlabLike(std::ostream& stream, String const& format, String const& name) const;
    virtual void PrintLatexLike(std::ostream& stream, String const& format, String const& name) const;

    /** Replaces the text file's content with Print's; false when it cannot be written. */
    virtual bool SaveAs(File const& file, unsigned int numDecimals, String const& name) const;
    virtual bool SaveAs(File const& file, String const& format, String const& name) const;
    /** A Level 5 MAT-file holding this matrix as doubles under name; an existing file is
        refused or moved to the trash by overwrite. False when it cannot be written. */
    virtual bool SaveAsMatFile(File const& file, String const& name, bool overwrite) const;

    /** Takes other's shape and its values converted. */
    template <typename U>
    void CastFrom(Matrix<U> const& other)
    {
        Resize(other.GetNumRows(), other.GetNumColumns());
        for (unsigned long long i = 0; i < numElements; ++i)
            data[i] = static_cast<T>(other.GetData()[i]);
    }

    /** New shape; the elements keep their index, added ones are zero. */
    void Resize(unsigned long long newNumRows, unsigned long long newNumColumns);

    unsigned long long GetNumRows() const noexcept { return numRows; }
    unsigned long long GetNumColumns() const noexcept { return numColumns; }
    unsigned long long GetNumElements() const noexcept { return numElements; }
    T& operator()(unsigned long long row, unsigned long long column) { return data[numColumns * row + column]; }
    T const& operator()(unsigned long long row, unsigned long long column) const
    {
        return data[numColumns * row + column];
    }
    T* GetData() noexcept { return data.GetData(); }
    T const* GetData() const noexcept { return data.GetData(); }

private:
    template <typename Value>
    void product(Vector<Value>& out, Vector<Value> const& in) const;
    template <typename Format>
    void print(std::ostream& stream, Format const& format, String const& name) const;
    template <typename Format>
    void printMatlabLike(std::ostream& stream, Format const& format, String const& name) const;
    template <typename Format>
    void printLatexLike(std::ostream& stream, Format const& format, String const& name) const;
    template <typename Format>
    bool saveAs(File const& file, Format const& format, String const& name) const;

    unsigned long long numRows = 0;
    unsigned long long numColumns = 0;
    unsigned long long numElements = 0;
    Vector<T> data;
};

extern template class Matrix<float>;
extern template class Matrix<double>;

} // namespace zet
