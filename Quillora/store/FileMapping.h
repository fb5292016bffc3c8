// The mapping of a store file, one per file in the process, kept while any object that
// uses it exists (and, for the files most recently opened, after that), so that an
// operation takes the view and lets it go again without mapping and unmapping the file
// each time (which costs far more than a search itself).
// An index maps its ".IDX" file for its entries, and its table's file to read keys
// without a system call per key (a large table's only during bulk work).
//
// The file is mapped with room to grow (a mapping may reach past the end of its file, and
// pages that the file grows into are the file's own); the view is renewed only when the
// file outgrows the room or is replaced under its name (a file written whole through a
// temporary file and a rename, a packed table). Every object on the file works through
// the same shared mapping, and writes through the file's descriptors reach it at once, so
// each sees every change. Only bytes inside the file's length are ever touched. The view
// is held under the mapping's own lock, inside the table mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

class CFileMapping {
public:
    enum class Use {
        Index,      // created empty when missing; a file that cannot be mapped is an error
        TableKeys,  // a file that cannot be mapped has no view: its keys are read one by one
    };

    // The mapping of the file at path, shared with every other holder in the process.
    static std::shared_ptr<CFileMapping> Of(const std::string& path, Use use);
    // Forgets the mappings kept for the files below the folder, once a rename has taken
    // the folder (or its files) elsewhere with their names: a mapping sees a file replaced
    // or removed at its path, but not one moved away while it keeps a name.
    static void ForgetFilesUnder(const std::string& folder);

    CFileMapping(const CFileMapping&) = delete;
    CFileMapping& operator=(const CFileMapping&) = delete;
    ~CFileMapping();

    // The view of the whole file, held until the object goes. An empty file has no view;
    // an index file is created empty when it is missing, and an index file that is not
    // empty but cannot be mapped throws the store's file error ("map").
    class CView {
    public:
        explicit CView(CFileMapping& mapping);
        ~CView() = default;
        CView(const CView&) = delete;
        CView& operator=(const CView&) = delete;
        uint8_t* Data() const { return m_data; }
        size_t Length() const { return m_length; }
        // Whole entries of 4 bytes in the file.
        int Count() const { return static_cast<int>(m_length / 4); }

    private:
        std::lock_guard<std::mutex> m_hold;
        uint8_t* m_data = nullptr;
        size_t m_length = 0;
    };

private:
    CFileMapping(const std::string& path, Use use) : m_path(path), m_use(use) {}
    // Renews the view when the file has outgrown it or was replaced; answers the file's
    // length (0: no view).
    size_t Refresh();
    void Release();

    std::mutex m_lock;
    std::string m_path;
    Use m_use;
    int m_fd = -1;
    uint8_t* m_view = nullptr;
    size_t m_room = 0;  // bytes mapped
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
