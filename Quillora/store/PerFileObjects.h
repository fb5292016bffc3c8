// A process-wide registry of one shared object per store file: every opener of the file
// gets the same object, which lives while any of them holds it. The last holder's release
// takes the object out of the registry and deletes it under the registry's lock, so that
// no new opener can pick up an object that is going.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

template <class T>
class CPerFileObjects {
public:
    // The object of key (a file's path as StoreFiles::PathKey gives it), or a new one
    // made by make (a pointer that the registry owns from then on).
    template <class Make>
    std::shared_ptr<T> Of(const std::string& key, Make make)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (auto existing = m_objects[key].lock())
            return existing;
        std::shared_ptr<T> object(make(), [this, key](T* gone) {
            std::lock_guard<std::mutex> lock(m_lock);
            auto it = m_objects.find(key);
            if (it != m_objects.end() && it->second.expired())
                m_objects.erase(it);
            delete gone;
        });
        m_objects[key] = object;
        return object;
    }

private:
    std::mutex m_lock;
    std::map<std::string, std::weak_ptr<T>> m_objects;
};
