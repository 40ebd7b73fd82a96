/*
 * Stores one variant per item compactly: a state byte per item whose low four bits give the type,
 * plus an undefined mark, a float or double array for numbers, and a map for any other variant.
 * Arrays are allocated lazily on the first store. Numbers start as floats, and the whole column
 * moves to doubles the first time a value would not survive a float round trip. Freed arrays go to
 * a process-wide pool that hands large ones back for requests of the same byte size. PrepareFloats
 * gives out a raw array for the caller to fill, and MarkFloats then writes every state byte.
 */
#include "spatial/CValueColumn.h"

#include "spatial/CDerivation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Vorn {

namespace {

// True when d comes back unchanged from float, e.g. 0.5; false for 0.1, which rounds, and for
// 1e39, which exceeds FLT_MAX. NaN and infinities count as fitting because float holds them too.
bool FitsFloat(double d) {
    if (std::isnan(d) || std::isinf(d)) return true;
    return std::fabs(d) <= FLT_MAX && static_cast<double>(static_cast<float>(d)) == d;
}

// Freed column arrays kept for reuse: only large ones (small ones the
// allocator serves well), at most a few, and a bounded number of bytes, so
// that nothing much stays held once the columns are gone.
class CColumnArrayPool {
public:
    // At 256 KiB a float column qualifies from 65536 items.
    static constexpr std::size_t kMinBytes = 256 * 1024;
    static constexpr std::size_t kMaxKept = 6;
    static constexpr std::size_t kMaxBytes = 96u * 1024 * 1024;

    // Never destroyed: columns of static objects may be freed after it.
    static CColumnArrayPool& Instance() {
        // Created with new and never deleted, so Give still works during static destruction.
        static CColumnArrayPool& pool = *new CColumnArrayPool;
        return pool;
    }

    void* Take(std::size_t bytes) {
        if (bytes >= kMinBytes) {
            std::lock_guard lock(m_mutex);
            // Newest first, and only an exact byte match is reused; std::next(it).base() is the
            // forward iterator to the same element.
            for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
                if (it->bytes != bytes) continue;
                void* p = it->p;
                m_keptBytes -= bytes;
                m_kept.erase(std::next(it).base());
                return p;
            }
        }
        // Small requests, or those with no kept match, go to the global allocator.
        return ::operator new(bytes);
    }

    void Give(void* p, std::size_t bytes) noexcept {
        if (bytes >= kMinBytes && bytes <= kMaxBytes) {
            std::lock_guard lock(m_mutex);
            // Evicts the oldest arrays until both the count limit and the byte limit admit the new
            // one.
            while (!m_kept.empty() && (m_kept.size() >= kMaxKept || m_keptBytes + bytes > kMaxBytes)) {
                ::operator delete(m_kept.front().p);
                m_keptBytes -= m_kept.front().bytes;
                m_kept.erase(m_kept.begin());
            }
            m_kept.push_back({p, bytes});
            m_keptBytes += bytes;
            return;
        }
        ::operator delete(p);
    }

private:
    struct Kept {
        void* p;
        std::size_t bytes;
    };
    CColumnArrayPool() { m_kept.reserve(kMaxKept); }

    std::mutex m_mutex;
    std::vector<Kept> m_kept;
    std::size_t m_keptBytes = 0;
};

// An array of n T's, uninitialised.
template <typename T> ColumnArray<T> MakeArray(std::size_t n) {
    // The deleter carries the byte size, so Give can match it against later requests.
    const std::size_t bytes = n * sizeof(T);
    return ColumnArray<T>(static_cast<T*>(CColumnArrayPool::Instance().Take(bytes)), CColumnArrayRelease{bytes});
}

template <typename T> ColumnArray<T> CopyArray(const ColumnArray<T>& from, std::size_t n) {
    // An absent source array stays absent in the copy, so a float column does not gain a double
    // array.
    if (!from) return nullptr;
    ColumnArray<T> to = MakeArray<T>(n);
    if (n) std::memcpy(to.get(), from.get(), n * sizeof(T));
    return to;
}

} // namespace

void CColumnArrayRelease::operator()(void* p) const noexcept {
    CColumnArrayPool::Instance().Give(p, bytes);
}

CValueColumn::CValueColumn(const CValueColumn& o)
    : m_size(o.m_size), m_states(CopyArray(o.m_states, o.m_size)), m_floats(CopyArray(o.m_floats, o.m_size)),
      m_doubles(CopyArray(o.m_doubles, o.m_size)), m_others(o.m_others) {}

CValueColumn& CValueColumn::operator=(const CValueColumn& o) {
    // Builds a full copy first, then moves it in, so a failed allocation leaves *this unchanged.
    if (this != &o) *this = CValueColumn(o);
    return *this;
}

VornVariant CValueColumn::Get(std::size_t i) const {
    const std::uint8_t state = State(i);
    VornVariant v;
    // Numbers are stored as float or double and are cast back to the recorded type; the undefined
    // mark is reapplied below.
    switch (state & 0x0F) {
    case VornVariant::TypeInt:
        v = static_cast<int>(Number(i));
        break;
    case VornVariant::TypeLong:
        v = static_cast<long>(Number(i));
        break;
    case VornVariant::TypeFloat:
        v = static_cast<float>(Number(i));
        break;
    case VornVariant::TypeDouble:
        v = Number(i);
        break;
    case kPending:
        return derivation::Pending();
    case kOther: {
        const auto it = m_others.find(i);
        // An item tagged other but missing from the map reads as an empty variant.
        return it != m_others.end() ? it->second : VornVariant();
    }
    default:
        return v;
    }
    if (state & kUndef) v.SetUndef();
    return v;
}

void CValueColumn::Set(std::size_t i, const VornVariant& v) {
    const int tag = v.Type();
    if (tag == VornVariant::TypeEmpty) {
        SetEmpty(i);
        return;
    }
    const std::uint8_t mark = v.IsUndef() ? kUndef : 0;
    // Int through Double are taken as one contiguous range of tags, and each is stored as a number
    // with its tag kept.
    if (tag >= VornVariant::TypeInt && tag <= VornVariant::TypeDouble) {
        SetNumber(i, static_cast<std::uint8_t>(tag | mark), static_cast<double>(v));
        return;
    }
    // Other values still need the state array; this allocates a float array as well.
    if (!m_states) Allocate(false);
    m_others[i] = v;
    m_states[i] = kOther;
}

void CValueColumn::SetNumber(std::size_t i, std::uint8_t state, double value) {
    const bool fits = FitsFloat(value);
    // A first value that does not fit float makes the column start with doubles, avoiding a
    // promotion.
    if (!m_states) Allocate(!fits);
    // Once doubles exist they stay, so setting 0.1 in a float column promotes every item, and
    // later values all go to doubles.
    if (m_doubles) {
        m_doubles[i] = value;
    } else if (fits) {
        m_floats[i] = static_cast<float>(value);
    } else {
        PromoteToDouble();
        m_doubles[i] = value;
    }
    Erase(i, state);
}

void CValueColumn::SetPending(std::size_t i) {
    if (!m_states) Allocate(false);
    Erase(i, kPending);
}

void CValueColumn::Clear() {
    m_states.reset();
    m_floats.reset();
    m_doubles.reset();
    m_others.clear();
}

void CValueColumn::Fill(const VornVariant& v) {
    Clear();
    if (v.IsEmpty() || m_size == 0) return;
    // Item 0 is set normally so the representation is chosen once; its state and number are then
    // copied to all items, e.g. Fill(0.1) gives a double array of 0.1s.
    Set(0, v);
    const std::uint8_t state = m_states[0];
    std::memset(m_states.get(), state, m_size);
    if (state == kOther) {
        for (std::size_t i = 1; i < m_size; ++i) m_others[i] = v;
    } else if (m_doubles) {
        std::fill_n(m_doubles.get(), m_size, m_doubles[0]);
    } else {
        std::fill_n(m_floats.get(), m_size, m_floats[0]);
    }
}

float* CValueColumn::PrepareFloats() {
    Clear();
    // State bytes are left uninitialised; MarkFloats or AssignFloats must run before reading.
    m_states = MakeArray<std::uint8_t>(m_size);
    m_floats = MakeArray<float>(m_size);
    return m_floats.get();
}

double* CValueColumn::PrepareDoubles() {
    Clear();
    m_states = MakeArray<std::uint8_t>(m_size);
    m_doubles = MakeArray<double>(m_size);
    return m_doubles.get();
}

// Every state becomes kFloat, with kUndef added where the value equals undef; a NaN undef never
// matches because NaN compares unequal.
void CValueColumn::MarkFloats(float undef) {
    const float* f = m_floats.get();
    std::uint8_t* s = m_states.get();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen values at a time: the comparison masks packed into state bytes.
    const __m128 u = _mm_set1_ps(undef);
    const __m128i mark = _mm_set1_epi8(static_cast<char>(kUndef));
    const __m128i tag = _mm_set1_epi8(static_cast<char>(kFloat));
    for (; i + 16 <= m_size; i += 16) {
        const __m128i m0 = _mm_castps_si128(_mm_cmpeq_ps(_mm_loadu_ps(f + i), u));
        const __m128i m1 = _mm_castps_si128(_mm_cmpeq_ps(_mm_loadu_ps(f + i + 4), u));
        const __m128i m2 = _mm_castps_si128(_mm_cmpeq_ps(_mm_loadu_ps(f + i + 8), u));
        const __m128i m3 = _mm_castps_si128(_mm_cmpeq_ps(_mm_loadu_ps(f + i + 12), u));
        // Each match is an all-ones 32-bit lane; the two signed saturating packs narrow it to
        // 0xFF, or 0 for no match, keeping the sixteen bytes in item order.
        const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(m0, m1), _mm_packs_epi32(m2, m3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s + i), _mm_or_si128(_mm_and_si128(bytes, mark), tag));
    }
#endif
    // Handles the remainder, and every item when SSE2 is absent.
    for (; i < m_size; ++i) s[i] = f[i] == undef ? static_cast<std::uint8_t>(kFloat | kUndef) : kFloat;
}

void CValueColumn::AssignFloats(const float* values, float undef) {
    float* f = PrepareFloats();
    if (m_size) std::memcpy(f, values, m_size * sizeof(float));
    MarkFloats(undef);
}

// Makes the storage ready before bulk writes, promoting to doubles if asked.
void CValueColumn::Reserve(bool doubles) {
    if (!m_states) Allocate(doubles);
    else if (doubles && !m_doubles) PromoteToDouble();
}

std::size_t CValueColumn::MemoryBytes() const {
    std::size_t bytes = 0;
    if (m_states) bytes += m_size;
    if (m_floats) bytes += m_size * sizeof(float);
    if (m_doubles) bytes += m_size * sizeof(double);
    // Map entries are estimated as a variant plus two pointers each.
    return bytes + m_others.size() * (sizeof(VornVariant) + 2 * sizeof(void*));
}

void CValueColumn::Allocate(bool doubles) {
    m_states = MakeArray<std::uint8_t>(m_size);
    // A new column is all empty, with numbers zeroed.
    if (m_size) std::memset(m_states.get(), kEmpty, m_size);
    if (doubles) {
        m_doubles = MakeArray<double>(m_size);
        std::fill_n(m_doubles.get(), m_size, 0.0);
    } else {
        m_floats = MakeArray<float>(m_size);
        std::fill_n(m_floats.get(), m_size, 0.0f);
    }
}

void CValueColumn::PromoteToDouble() {
    m_doubles = MakeArray<double>(m_size);
    const float* f = m_floats.get();
    double* d = m_doubles.get();
    // Each float widens exactly; the float array is freed so that only one numeric array remains.
    for (std::size_t i = 0; i < m_size; ++i) d[i] = f[i];
    m_floats.reset();
}

} // namespace Vorn
