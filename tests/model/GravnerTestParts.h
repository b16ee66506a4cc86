/*
 * Bitwise comparison of model fields and presets resized for small lattices, so that a kernel run
 * can be held to its reference exactly.
 */
#pragma once

#include "GravnerModel.h"
#include "GravnerPresets.h"
#include "RealBits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <type_traits>

// What the tests of Gravner and Griffeath's model share.
namespace GravnerTesting {

template <class T> bool SameBits(std::span<const T> a, std::span<const T> b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // For floating values == would take 0 and -0 as equal and a NaN as unequal to itself.
        if constexpr (std::is_floating_point_v<T>) {
            // Without the leading :: the name would find this span template, which hides the
            // global one.
            if (!::SameBits(a[i], b[i]))
                return false;
        } else if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

template <class Real> TGravnerParameters<Real> Preset(const char* name, std::int32_t radius) {
    auto p = FindGravnerPreset<Real>(name);
    EXPECT_TRUE(p) << name;
    // fig2br, for one, comes with radius 200.
    p->Radius = radius;
    return *p;
}

// The four fields of two models, bit for bit.
template <class Real, class M1, class M2> bool SameState(const M1& one, const M2& two) {
    return SameBits(one.A(), two.A()) && SameBits(one.B(), two.B()) && SameBits(one.C(), two.C()) &&
           SameBits(one.D(), two.D());
}

} // namespace GravnerTesting
