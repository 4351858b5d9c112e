#pragma once

namespace Korvex {

/// Which plane of its face a wire belongs to.
class WirePlaneId {
public:
    constexpr explicit WirePlaneId(int index) : m_index(index) {}

    /// 0, 1, 2 for u, v, w.
    constexpr int index() const { return m_index; }

private:
    int m_index;
};

} // namespace Korvex
