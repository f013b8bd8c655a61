/*
 * Implements Matrix for float and double over a row-major data Vector. It covers shape-checked
 * element-wise and matrix-vector products, three text layouts (plain, MATLAB-like and LaTeX-like)
 * and saving as text or as a MAT-file. Each public print or save overload only forwards a decimal
 * count or a printf format to one private template. That template turns each value into text
 * through String. The class is instantiated explicitly for float and double at the end.
 */
#include "zet/math/Matrix.h"

#include "zet/math/Array.h"
#include "zet/math/MatlabFile.h"

#include <fstream>
#include <ostream>
#include <type_traits>

namespace zet
{
namespace
{
String shapeText(unsigned long long numRows, unsigned long long numColumns)
{
    return String(static_cast<long long>(numRows)) + " x " + String(static_cast<long long>(numColumns));
}
} // namespace

template <typename T>
Matrix<T>::Matrix(unsigned long long numRows_, unsigned long long numColumns_, T initialValue)
{
    // Resize sets the shape, then the fill gives every element, kept or added, the initial value.
    Resize(numRows_, numColumns_);
    std::fill(data.begin(), data.end(), initialValue);
}

template <typename T>
void Matrix<T>::Resize(unsigned long long newNumRows, unsigned long long newNumColumns)
{
    // For example, 2^33 rows times 2^32 columns wraps 64 bits. The overflow is raised as
    // std::bad_alloc inside GuardAllocation instead of resizing to the wrapped count.
    unsigned long long count = 0;
    // A shape whose element count does not fit is as unobtainable as any other.
    if (__builtin_mul_overflow(newNumRows, newNumColumns, &count))
        GuardAllocation([] { throw std::bad_alloc(); });
    data.Resize(count);
    // The shape fields change only after data.Resize returns, so a throw there leaves them as they
    // were.
    numRows = newNumRows;
    numColumns = newNumColumns;
    numElements = count;
}

template <typename T>
void Matrix<T>::ElementWiseMultiply(Matrix const& other)
{
    // Only the element counts are compared, so a 2 x 3 matrix multiplies a 3 x 2 or 6 x 1 one
    // index by index.
    if (other.numElements != numElements)
        ZET_THROW("Cannot multiply a " + shapeText(numRows, numColumns) + " matrix element by element with a " +
                  shapeText(other.numRows, other.numColumns) + " matrix");
    Array::Mul(data.GetData(), other.data.GetData(), numElements);
}

template <typename T>
template <typename Value>
void Matrix<T>::product(Vector<Value>& out, Vector<Value> const& in) const
{
    // A longer input is accepted and its extra values are ignored. A 2 x 3 matrix times a 4-value
    // vector reads in[0] to in[2] only.
    if (in.Size() < numColumns)
        ZET_THROW("Cannot multiply a " + shapeText(numRows, numColumns) + " matrix by a vector of " +
                  String(in.Size()) + " values");
    // Built aside so that out may be in.
    Vector<Value> result(numRows);
    for (unsigned long long row = 0; row < numRows; ++row)
    {
        // Value{} is zero for float, double and complex. In the complex overload, each real
        // element scales a complex input value.
        Value sum{};
        for (unsigned long long column = 0; column < numColumns; ++column)
            sum += data[numColumns * row + column] * in[column];
        result[row] = sum;
    }
    // out is assigned only after every row is summed, so when out is in, no input value is
    // overwritten while it is still needed.
    out = result;
}

template <typename T>
void Matrix<T>::Multiply(Vector<T>& out, Vector<T> const& in) const
{
    product(out, in);
}

template <typename T>
void Matrix<T>::Multiply(Matrix& out, Vector<T> const& in) const
{
    Vector<T> column;
    // product writes into a Vector, so the column is built there and then copied into the resized
    // matrix.
    product(column, in);
    out.Resize(numRows, 1);
    std::copy(column.begin(), column.end(), out.data.begin());
}

template <typename T>
void Matrix<T>::Multiply(Vector<std::complex<T>>& out, Vector<std::complex<T>> const& in) const
{
    product(out, in);
}

template <typename T>
template <typename Format>
void Matrix<T>::print(std::ostream& stream, Format const& format, String const& name) const
{
    stream << "matrix " << shapeText(numRows, numColumns) << std::endl;
    if (!name.IsEmpty())
        stream << name << " = " << std::endl;
    for (unsigned long long row = 0; row < numRows; ++row)
    {
        for (unsigned long long column = 0; column < numColumns; ++column)
            stream << String((*this)(row, column), format) << " ";
        stream << std::endl;
    }
}

template <typename T>
template <typename Format>
void Matrix<T>::printMatlabLike(std::ostream& stream, Format const& format, String const& name) const
{
    stream << "% matrix " << shapeText(numRows, numColumns) << std::endl;
    if (!name.IsEmpty())
        stream << name << " = ";
    stream << "[ ..." << std::endl;
    for (unsigned long long row = 0; row < numRows; ++row)
    {
        for (unsigned long long column = 0; column < numColumns; ++column)
            stream << String((*this)(row, column), format) << " ";
        stream << "; ..." << std::endl;
    }
    stream << "..." << std::endl;
    stream << "]; " << std::endl;
}

template <typename T>
template <typename Format>
void Matrix<T>::printLatexLike(std::ostream& stream, Format const& format, String const& name) const
{
    stream << "\\begin{equation}" << std::endl;
    stream << "\\begin{pmatrix}" << std::endl;
    if (!name.IsEmpty())
        stream << name << " = " << std::endl;
    // One c specifier per column, so a 3-column matrix gives {ccc}.
    stream << "\\begin{array}{" << std::string(numColumns, 'c') << "}" << std::endl;
    for (unsigned long long row = 0; row < numRows; ++row)
    {
        // The first row is indented with spaces, and each later row starts with
        // \noalign{\smallskip}, which adds a small vertical gap.
        stream << (row == 0 ? "                     " : "\\noalign{\\smallskip} ");
        for (unsigned long long column = 0; column < numColumns; ++column)
        {
            stream << String((*this)(row, column), format) << " ";
            if (column + 1 < numColumns)
                stream << " & ";
            else
                stream << " \\\\ " << std::endl;
        }
    }
    stream << "\\end{array}" << std::endl;
    stream << "\\end{pmatrix}" << std::endl;
    stream << "\\end{equation}" << std::endl;
}

template <typename T>
void Matrix<T>::Print(std::ostream& stream, unsigned int numDecimals, String const& name) const
{
    print(stream, numDecimals, name);
}

template <typename T>
void Matrix<T>::PrintMatlabLike(std::ostream& stream, unsigned int numDecimals, String const& name) const
{
    printMatlabLike(stream, numDecimals, name);
}

template <typename T>
void Matrix<T>::PrintLatexLike(std::ostream& stream, unsigned int numDecimals, String const& name) const
{
    printLatexLike(stream, numDecimals, name);
}

template <typename T>
void Matrix<T>::Print(std::ostream& stream, String const& format, String const& name) const
{
    print(stream, format, name);
}

template <typename T>
void Matrix<T>::PrintMatlabLike(std::ostream& stream, String const& format, String const& name) const
{
    printMatlabLike(stream, format, name);
}

template <typename T>
void Matrix<T>::PrintLatexLike(std::ostream& stream, String const& format, String const& name) const
{
    printLatexLike(stream, format, name);
}

template <typename T>
template <typename Format>
bool Matrix<T>::saveAs(File const& file, Format const& format, String const& name) const
{
    // trunc replaces any existing content of the file.
    std::ofstream stream(file.GetFullPathName().ToStdString(), std::ios::out | std::ios::trunc);
    if (!stream.is_open())
        return false;
    print(stream, format, name);
    // Closing flushes the buffer first, so the fail check also catches errors in writing buffered
    // text.
    stream.close();
    return !stream.fail();
}

template <typename T>
bool Matrix<T>::SaveAs(File const& file, unsigned int numDecimals, String const& name) const
{
    return saveAs(file, numDecimals, name);
}

template <typename T>
bool Matrix<T>::SaveAs(File const& file, String const& format, String const& name) const
{
    return saveAs(file, format, name);
}

template <typename T>
bool Matrix<T>::SaveAsMatFile(File const& file, String const& name, bool overwrite) const
{
    // A double matrix is written as it is, while a float one is first converted into a double copy
    // that lives for the call.
    if constexpr (std::is_same_v<T, double>)
        return MatlabFile::WriteToMatFile(file, *this, name, overwrite);
    else
    {
        Matrix<double> values;
        values.CastFrom(*this);
        return MatlabFile::WriteToMatFile(file, values, name, overwrite);
    }
}

template class Matrix<float>;
template class Matrix<double>;

} // namespace zet
