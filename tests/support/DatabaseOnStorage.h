#pragma once

#include "foundation/FileStorage.h"
#include "objectdb/FileConnectionClass.h"
#include "objectdb/ObjectDBMSClass.h"
#include "objectdb/ProgramDatabase.h"

#include <memory>
#include <string>

namespace vorel::test {

// The program's database opened on a storage double (a power cut, a full
// disk), as the program opens it in its folder "home".
inline std::unique_ptr<ObjectDBMSClass> DatabaseOnStorage(FileStorage& files) {
    auto manager = std::make_unique<ObjectDBMSClass>();
    auto& connection = dynamic_cast<FileConnectionClass&>(manager->Connection());
    connection.SetStorage(files);
    connection.SetDatabaseName("home/" + std::string(ProgramDatabase::kFileName));
    connection.Open();
    return manager;
}

} // namespace vorel::test
