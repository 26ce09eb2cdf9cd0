// Writes dlib's frontal face detector, in dlib's own uncompressed
// serialization, as a C++ source holding it in one array.

#include <dlib/image_processing/frontal_face_detector.h>

#include <cstdio>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.cpp\n", argv[0]);
    return 2;
  }
  dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
  std::ostringstream stream;
  // The detector is serialized into memory first, so the array's size is known before the source's
  // header is printed.
  dlib::serialize(detector, stream);
  const std::string bytes = stream.str();

  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  // Both symbols are declared extern before they are defined, which gives the const definitions
  // external linkage, so kvl_faces.cpp's extern declarations link to them.
  std::fprintf(out,
               "// Made by kvl-faces-model from dlib's frontal face detector.\n"
               "#include <cstddef>\n"
               "extern const unsigned char kKvlFrontalModel[];\n"
               "extern const std::size_t kKvlFrontalModelSize;\n"
               "const std::size_t kKvlFrontalModelSize = %zu;\n"
               "const unsigned char kKvlFrontalModel[] = {",
               bytes.size());
  // Each byte is printed in decimal with a trailing comma, and a new line starts every 24 bytes; a
  // comma before the closing brace is allowed in an initializer.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    std::fprintf(out, "%s%u,", i % 24 == 0 ? "\n" : "", static_cast<unsigned char>(bytes[i]));
  std::fprintf(out, "\n};\n");
  // A failing fclose means buffered bytes may not have reached the file, so the exit status is
  // then 1.
  return std::fclose(out) == 0 ? 0 : 1;
}
