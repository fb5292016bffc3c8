// The library loaded at run time and reached by name, as a program that binds it by name
// does: what it shows (the factory, the interfaces and the exception family) and what it
// keeps to itself, and a whole round of use through the factory found with dlsym.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "Components/vaultry/Connection.h"
#include "Components/vaultry/Query.h"
#include "Components/vaultry/Row.h"
#include "Components/vaultry/RowSet.h"
#include "tests/Components/vaultry/VaultryTestSupport.h"

namespace vaultry_test {
namespace {

// Keeps the library loaded for as long as the object lives, so whatever is created through Symbol
// must be destroyed first. Symbol needs a successful load: on Linux, dlsym with a null handle can
// search the whole program instead and hide the failure.
class LoadedLibrary {
 public:
  // RTLD_NOW makes an unresolved function fail here instead of at its first call, and RTLD_LOCAL
  // keeps the library's names out of the global lookup, so they are reached through this handle.
  LoadedLibrary() : handle_(dlopen(VAULTRY_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
  ~LoadedLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  // A copy would close the same handle a second time.
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool Loaded() const { return handle_ != nullptr; }
  void* Symbol(const char* name) const { return dlsym(handle_, name); }

 private:
  void* handle_;
};

TEST(ExportTest, ShowsTheInterfacesAndExceptionsAndHidesTheImplementation) {
  LoadedLibrary library;
  ASSERT_TRUE(library.Loaded()) << dlerror();
  // The _ZTI names are type information, which catch and dynamic_cast rely on when an object
  // passes from the library to the program.
  const char* shown[] = {
      "CreateConnection",
      "_ZTIN7vaultry10ConnectionE",
      "_ZTIN7vaultry5QueryE",
      "_ZTIN7vaultry6RowSetE",
      "_ZTIN7vaultry3RowE",
      "_ZTIN7vaultry9ExceptionE",
      "_ZTIN7vaultry11AccessErrorE",
      "_ZTIN7vaultry16RowNotFoundErrorE",
      "_ZTIN7vaultry30OperationNotSupportedExceptionE",
      "_ZTVN7vaultry10ConnectionE",
      "_ZN7vaultry10ConnectionD2Ev",
      "_ZN7vaultry10ConnectionC2ERKS0_",
      "_ZN7vaultry10ConnectionaSERKS0_",
      "_ZN7vaultry6RowSet8NotFoundE",
  };
  for (const char* name : shown) EXPECT_NE(library.Symbol(name), nullptr) << name;
  const char* hidden[] = {
      "_ZTIN7vaultry14ConnectionImplE",
      "_ZTIN7vaultry13SqliteJournalE",
      "_ZTIN7vaultry16SqliteDataSourceE",
      "_ZTIN7vaultry11SqliteErrorE",
  };
  for (const char* name : hidden) EXPECT_EQ(library.Symbol(name), nullptr) << name;
  // NotFound is data, so dlsym gives its address and the value is read through the pointer.
  const auto* notFound = static_cast<const std::int32_t*>(library.Symbol("_ZN7vaultry6RowSet8NotFoundE"));
  ASSERT_NE(notFound, nullptr);
  EXPECT_EQ(*notFound, -1);
}

TEST(ExportTest, ConnectionFromTheFactoryFoundByName) {
  ScratchFolder folder;
  // Locals are destroyed in reverse order, so the connection goes before the library that holds
  // its code, even if the test leaves early.
  LoadedLibrary library;
  ASSERT_TRUE(library.Loaded()) << dlerror();
  using Factory = vaultry::Connection* (*)();
  const auto create = reinterpret_cast<Factory>(library.Symbol("CreateConnection"));
  ASSERT_NE(create, nullptr);

  std::unique_ptr<vaultry::Connection> connection(create());
  try {
    connection->Execute("SELECT 1;");
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Connection not open.");
    // typeid gives the exact type thrown, while the catch above needs only its standard base.
    EXPECT_STREQ(typeid(e).name(), "N7vaultry30OperationNotSupportedExceptionE");
  }

  const std::string database = folder.Path("loaded.db3").string();
  connection->Open(database);
  connection->Execute("CREATE TABLE Blocked (ID INTEGER PRIMARY KEY, ADDRESS TEXT);");
  {
    std::unique_ptr<vaultry::Query> query(connection->CreateQuery());
    query->SetTable("Blocked");
    query->SetIdField("ID");
    std::unique_ptr<vaultry::RowSet> rows(query->Execute());
    std::unique_ptr<vaultry::Row>(rows->AddRow())->Set("ADDRESS", "a@example.com");
    connection->Commit();
    // The commit ended the new row's provisional id, so a fresh set is needed to find it; as the
    // only row it is at index 0.
    std::unique_ptr<vaultry::RowSet> committed(query->Execute());
    EXPECT_EQ(committed->Find("ADDRESS='a@example.com'"), 0);
  }
  connection.reset();
  EXPECT_EQ(ShellQuery(database, "SELECT ID, ADDRESS FROM Blocked;"), "1|a@example.com\n");
}

}  // namespace
}  // namespace vaultry_test
