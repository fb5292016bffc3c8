// A process-wide registry of one shared object per store file: every opener of the file
// gets the same object, which lives while any of them holds it. The last holder's release
// takes the object out of the registry and deletes it under the registry's lock, so that
// no new opener can pick up an object that is going.
//
// With kKeptAfterUse > 0 the registry itself holds the objects of the files most recently
// asked for, that many of them, so that a file opened, used and closed again and again
// (a list's table, once for every received message) finds its object still made.
#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

template <class T, size_t kKeptAfterUse = 0>
class CPerFileObjects {
public:
    // The object of key (a file's path as StoreFiles::PathKey gives it), or a new one
    // made by make (a pointer that the registry owns from then on).
    template <class Make>
    std::shared_ptr<T> Of(const std::string& key, Make make)
    {
        // Declared before the lock: an object that leaves the kept ones may be deleted
        // here, and its deletion takes the lock.
        std::shared_ptr<T> leaving;
        std::lock_guard<std::mutex> guard(m_lock);
        std::shared_ptr<T> object = m_objects[key].lock();
        if (!object) {
            object.reset(make(), [this, key](T* gone) {
                std::lock_guard<std::mutex> lock(m_lock);
                auto it = m_objects.find(key);
                if (it != m_objects.end() && it->second.expired())
                    m_objects.erase(it);
                delete gone;
            });
            m_objects[key] = object;
        }
        if constexpr (kKeptAfterUse > 0) {
            auto kept = std::find(m_kept.begin(), m_kept.end(), object);
            if (kept != m_kept.end())
                m_kept.erase(kept);
            m_kept.push_front(object);
            if (m_kept.size() > kKeptAfterUse) {
                leaving = std::move(m_kept.back());
                m_kept.pop_back();
            }
        }
        return object;
    }

private:
    std::mutex m_lock;
    std::map<std::string, std::weak_ptr<T>> m_objects;
    std::deque<std::shared_ptr<T>> m_kept;  // most recently asked for first
};
