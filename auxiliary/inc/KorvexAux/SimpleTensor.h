#pragma once

#include "KorvexIface/ITensorSet.h"
#include "KorvexUtil/PointCloudArray.h"

#include <span>

namespace Korvex::Aux {

/// A tensor in memory. Values that do not fill the shape exactly are a `ValueError`.
class SimpleTensor : public ITensor {
public:
    using ElementType = PointCloud::ElementType;

    /// A copy of as many values as the shape asks for.
    template <typename T>
    SimpleTensor(const shape_t& shape, const T* values, Configuration metadata = Json::objectValue)
        : SimpleTensor(shape, std::vector<T>(values, values + element_count(shape)), std::move(metadata))
    {
    }

    /// Takes the values over.
    template <typename T>
    SimpleTensor(shape_t shape, std::vector<T> values, Configuration metadata = Json::objectValue)
        : SimpleTensor(ElementType::of<T>(), std::move(shape), std::move(values), std::move(metadata))
    {
    }

    /// Takes over a buffer, such as one of raw bytes, whose contents are elements of the given type.
    template <typename T>
    SimpleTensor(ElementType type, shape_t shape, std::vector<T> buffer,
                 Configuration metadata = Json::objectValue)
        : m_type(type), m_shape(std::move(shape)), m_metadata(std::move(metadata))
    {
        const auto kept = std::make_shared<const std::vector<T>>(std::move(buffer));
        m_owner = kept;
        m_bytes = std::as_bytes(std::span(*kept));
        check_size();
    }

    std::string dtype() const override { return m_type.code(); }
    std::size_t element_size() const override { return m_type.size; }
    const shape_t& shape() const override { return m_shape; }
    const std::byte* data() const override { return m_bytes.data(); }
    std::size_t size() const override { return m_bytes.size(); }
    const Configuration& metadata() const override { return m_metadata; }

private:
    static std::size_t element_count(const shape_t& shape);
    void check_size() const;

    ElementType m_type;
    shape_t m_shape;
    Configuration m_metadata;
    std::shared_ptr<const void> m_owner;
    std::span<const std::byte> m_bytes;
};

class SimpleTensorSet : public ITensorSet {
public:
    SimpleTensorSet(int ident, ITensor::vector tensors, Configuration metadata = Json::objectValue)
        : m_ident(ident), m_tensors(std::move(tensors)), m_metadata(std::move(metadata))
    {
    }

    int ident() const override { return m_ident; }
    const Configuration& metadata() const override { return m_metadata; }
    const ITensor::vector& tensors() const override { return m_tensors; }

private:
    int m_ident;
    ITensor::vector m_tensors;
    Configuration m_metadata;
};

} // namespace Korvex::Aux
