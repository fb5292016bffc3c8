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
#include <vector>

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

    // Lets go of the kept objects of the files whose keys begin with prefix (the files of a
    // folder, with its "/"), which are no longer at those paths: the next opener of such a
    // path makes a new object. Holders of one keep theirs.
    void ForgetKept(const std::string& prefix)
    {
        std::vector<std::shared_ptr<T>> leaving;  // deleted after the lock, which their deletion takes
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_objects.lower_bound(prefix); it != m_objects.end() && it->first.starts_with(prefix);) {
            if (std::shared_ptr<T> object = it->second.lock()) {
                auto kept = std::find(m_kept.begin(), m_kept.end(), object);
                if (kept != m_kept.end()) {
                    leaving.push_back(std::move(*kept));
                    m_kept.erase(kept);
                }
                leaving.push_back(std::move(object));
            }
            // Out of the registry now, so that no opener picks it up again; the deleter of
            // a leaving object then finds it gone.
            it = m_objects.erase(it);
        }
    }

private:
    std::mutex m_lock;
    std::map<std::string, std::weak_ptr<T>> m_objects;
    std::deque<std::shared_ptr<T>> m_kept;  // most recently asked for first
};
