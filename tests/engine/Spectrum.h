/*
 * Spectrum helpers. fftInPlace runs an unscaled forward FFT in place: first a bit-reversal
 * permutation, then butterfly stages of doubling size. magnitudeSpectrum copies a float signal
 * into n complex slots, transforms it and keeps the magnitudes. toDb converts a gain to decibels.
 */
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

// Iterative radix-2 FFT in double precision; the size must be a power of two.
inline void fftInPlace (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // j tracks i with its bits reversed, carrying from the top bit down; for n = 8, i = 1 gives j
    // = 4. Swapping only when i < j exchanges each pair once.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }

    const double pi = std::acos (-1.0);
    for (size_t len = 2; len <= n; len <<= 1)
    {
        // w is the len-th root of unity with a negative exponent.
        const std::complex<double> w (std::cos (-2.0 * pi / double (len)), std::sin (-2.0 * pi / double (len)));
        for (size_t start = 0; start < n; start += len)
        {
            std::complex<double> wk (1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto even = a[start + k];
                const auto odd = a[start + k + len / 2] * wk;
                a[start + k] = even + odd;
                a[start + k + len / 2] = even - odd;
                wk *= w;
            }
        }
    }
}

// Magnitudes of bins 0 .. n/2 of a signal zero-padded (or cut) to n samples.
inline std::vector<double> magnitudeSpectrum (const std::vector<float>& x, size_t n)
{
    std::vector<std::complex<double>> a (n);
    for (size_t i = 0; i < n && i < x.size(); ++i)
        a[i] = x[i];
    fftInPlace (a);

    // Real input gives a conjugate-symmetric spectrum, so bins above n/2 add nothing.
    std::vector<double> magnitude (n / 2 + 1);
    for (size_t i = 0; i < magnitude.size(); ++i)
        magnitude[i] = std::abs (a[i]);
    return magnitude;
}

// A gain of 0.5 gives about -6.02 dB; zero gives minus infinity.
inline double toDb (double gain) { return 20.0 * std::log10 (gain); }
