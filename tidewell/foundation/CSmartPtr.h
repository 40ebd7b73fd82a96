// Intrusive reference counting: CSmartPtrAble carries the count, CSmartPtr<T>
// holds one counted reference, Cloneable<T> is the deep-copy interface.
#pragma once

#include "tidewell_export.h"

#include <cstddef>

namespace Vorn {

// Base of every shared object. A new object, and a copy, start with count 0;
// the object dies in the release that brings the count back to 0.
class TIDEWELL_EXPORT CSmartPtrAble {
public:
    CSmartPtrAble() = default;
    CSmartPtrAble(const CSmartPtrAble&) : m_refCount(0) {}
    // Assignment copies the object's contents, never its count.
    CSmartPtrAble& operator=(const CSmartPtrAble&) { return *this; }
    virtual ~CSmartPtrAble() = default;

    int RefCount() const { return m_refCount; }
    void AddRef() { ++m_refCount; }
    void Release() {
        if (--m_refCount == 0) Destroy();
    }

private:
    // Out of line: inlined into a caller that holds a pointer to a class with
    // CSmartPtrAble as a later base, GCC's speculative devirtualization sees
    // the base offset and raises a false -Wfree-nonheap-object.
    void Destroy();

    int m_refCount = 0;
};

template <class T> class CSmartPtr {
public:
    CSmartPtr() = default;
    CSmartPtr(std::nullptr_t) {}
    CSmartPtr(T* p) : m_p(p) {
        if (m_p) m_p->AddRef();
    }
    CSmartPtr(const CSmartPtr& o) : m_p(o.m_p) {
        if (m_p) m_p->AddRef();
    }
    // From a pointer to a derived class.
    template <class U> CSmartPtr(const CSmartPtr<U>& o) : CSmartPtr(o.get()) {}
    ~CSmartPtr() { reset(); }

    CSmartPtr& operator=(const CSmartPtr& o) { return *this = o.m_p; }
    // The new object is counted before the old one is released, so assigning
    // an object to the pointer that already holds it is safe.
    CSmartPtr& operator=(T* p) {
        if (p) p->AddRef();
        T* old = m_p;
        m_p = p;
        if (old) old->Release();
        return *this;
    }

    void reset() {
        T* old = m_p;
        m_p = nullptr;
        if (old) old->Release();
    }

    T* get() const { return m_p; }
    operator T*() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// Deep copy: Clone returns a new heap object with count 0, which the caller
// wraps in a CSmartPtr at once. The flag's meaning belongs to each class.
template <class T> class Cloneable {
public:
    virtual T* Clone(bool deep) = 0;

protected:
    ~Cloneable() = default;
};

} // namespace Vorn
