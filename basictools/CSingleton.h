#pragma once
// Process-wide instances. Each module that links this library has its own statics
// (hidden visibility), so every module keeps its own instances.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Zentara {

template <class T>
class CSingleton {
public:
    virtual ~CSingleton() = default;

    // The instance, created on first use. Creation errors reach the caller and store nothing.
    static T* GetInstance()
    {
        if (T* p = holder().instance.load(std::memory_order_acquire))
            return p;
        std::lock_guard<std::mutex> lock(holder().mutex);
        T* p = holder().instance.load(std::memory_order_relaxed);
        if (!p) {
            p = new T();
            holder().instance.store(p, std::memory_order_release);
        }
        return p;
    }

    // Ends the instance now; the next GetInstance creates a new one. A class whose
    // instance may still be in use on other threads provides OnSingletonDestroy(),
    // which is called instead of deleting: it must return the object to its freshly
    // created state (the logger does this).
    static void Destroy()
    {
        if (!holder().instance.load(std::memory_order_acquire))
            return;
        std::lock_guard<std::mutex> lock(holder().mutex);
        if constexpr (requires(T& t) { t.OnSingletonDestroy(); }) {
            if (T* p = holder().instance.load(std::memory_order_relaxed))
                p->OnSingletonDestroy();
        } else {
            delete holder().instance.exchange(nullptr, std::memory_order_acq_rel);
        }
    }

    static bool Exists() { return holder().instance.load(std::memory_order_acquire) != nullptr; }

protected:
    CSingleton() = default;
    CSingleton(const CSingleton&) = delete;
    CSingleton& operator=(const CSingleton&) = delete;

    // T's mutex, also taken by CRefCountedSingleton.
    static std::mutex& InstanceMutex() { return holder().mutex; }

private:
    template <class>
    friend class CRefCountedSingleton;

    struct Holder {
        std::atomic<T*> instance{nullptr};
        std::mutex mutex;
        ~Holder() { delete instance.exchange(nullptr); }   // module unload
    };
    static Holder& holder()
    {
        static Holder h;
        return h;
    }
};

// A singleton that lives exactly while at least one Ref exists (or GetInstance
// was called directly without a Ref).
template <class T>
class CRefCountedSingleton : public CSingleton<T> {
public:
    class Ref {
    public:
        Ref()
        {
            std::lock_guard<std::mutex> lock(refMutex());
            if (refCount()++ == 0)
                CSingleton<T>::GetInstance();
        }
        Ref(const Ref&) : Ref() {}
        Ref& operator=(const Ref&) { return *this; }
        virtual ~Ref()
        {
            std::lock_guard<std::mutex> lock(refMutex());
            if (refCount()-- == 1)
                CSingleton<T>::Destroy();   // takes T's mutex after the reference mutex
        }
        T* operator->() const { return CSingleton<T>::GetInstance(); }
        T& operator*() const { return *CSingleton<T>::GetInstance(); }
    };

    static std::int64_t ReferenceCount()
    {
        std::lock_guard<std::mutex> lock(refMutex());
        return refCount();
    }

protected:
    CRefCountedSingleton() = default;

private:
    static std::mutex& refMutex()
    {
        static std::mutex m;
        return m;
    }
    static std::int64_t& refCount()
    {
        static std::int64_t n = 0;
        return n;
    }
};

}  // namespace Zentara
