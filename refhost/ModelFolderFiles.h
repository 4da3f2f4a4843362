// The importer's access to files, confined to the model's folder.
//
// Models may name other files: an OBJ file its material library, a glTF file its buffers and
// images, scene formats the model files they place. The importer opens every file through an
// object of this class; a file that does not lie inside the folder of the model file (after
// links are followed, absolute names, names with a scheme such as file:, names leaving the
// folder with "..") is not opened, and the first such name is kept so that the import can be
// refused naming it. The model file itself is opened under the name the caller gave, wherever
// it points to.
//
// Caveats: the folder is the model file's folder as the caller named it, resolved once when the
// object is made. Files are opened for reading only. Linux tells which file an open descriptor
// holds; elsewhere the name is resolved before it is opened.
#ifndef MODELFOLDERFILES_H
#define MODELFOLDERFILES_H

#include <string>

// Whether reference, a name written in a model, names a file inside the model's folder before
// links are followed: relative, without a scheme, and not leaving the folder through "..".
bool ReferenceStaysInside(const std::string& reference);

// Whether path, absolute and with its links resolved, lies inside folder (same form).
bool PathInsideFolder(const std::string& folder, const std::string& path);

struct aiFile;
struct aiFileIO;

class ModelFolderFiles {
public:
    // Files opened for the model at modelPath.
    explicit ModelFolderFiles(const char* modelPath);
    ~ModelFolderFiles();
    ModelFolderFiles(const ModelFolderFiles&) = delete;
    ModelFolderFiles& operator=(const ModelFolderFiles&) = delete;

    // The file system to hand to the importer; valid while this object lives.
    aiFileIO* FileSystem();

    // The first name that was refused as lying outside the folder, as the model wrote it
    // where that can be told; empty when none was.
    const std::string& Refused() const { return _refused; }

    // Whether that name lies inside the folder as written and leaves it through a link.
    bool RefusedThroughLink() const { return _throughLink; }

    // Checks a name the model holds but the importer does not open (a texture's image):
    // false, with the name kept as refused, when it leaves the folder. Embedded images
    // ("*N") and data: URIs are inside.
    bool CheckReference(const std::string& reference);

    // Opens name for reading when it lies inside the folder (or is the model file); null
    // otherwise, with the name kept when it lies outside.
    aiFile* Open(const char* name);

private:
    // The part of an importer's name after the model's folder as written in the model path.
    std::string AsWritten(const std::string& name) const;
    // Keeps reference as the name refused, unless one was already.
    void Refuse(const std::string& reference, bool throughLink);

    std::string _modelPath;
    std::string _writtenFolder; // the model path up to and with its last separator
    std::string _folder;        // that folder resolved, absolute, without a trailing separator
    std::string _refused;
    bool _throughLink = false;
    aiFileIO* _io = nullptr;
};

#endif
