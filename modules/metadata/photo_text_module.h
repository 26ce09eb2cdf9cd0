#pragma once
/* The title and description a photo carries in its own metadata (XMP, IPTC,
 * EXIF), read by exiv2 inside a module of its own: kvl opens the module with
 * dlopen the first time a caption asks for them, so neither exiv2 nor the
 * XMP toolkit it brings is loaded by any other run. A plain C interface, so
 * that exiv2's C++ types and exceptions never cross into the program. */

#ifdef __cplusplus
extern "C" {
#endif

/* The interface's version; the program uses a module only when it answers
 * the version the program was built with. */
#define KVL_PHOTO_TEXT_INTERFACE 1

/* Which version of this interface the module answers. */
int kvl_photo_text_interface(void);

/* Reads the picture file `path` and sets *title and *description to the
 * text of the first of their sources that holds any, as strings of UTF-8
 * the caller gives back with kvl_photo_text_free, or to NULL where none does:
 *   title:       XMP dc:title, IPTC Object Name, EXIF XPTitle;
 *   description: XMP dc:description, IPTC Caption-Abstract, EXIF
 *                ImageDescription;
 * for XMP's texts in several languages, the "x-default" one first. Returns 0
 * when the file was read (with or without these texts), -1 when it could not
 * be read as a picture (not a regular file, a kind exiv2 does not know,
 * damaged metadata); both are NULL then. Prints nothing and throws nothing.
 * Safe to call from several threads at once. */
int kvl_photo_text_read(const char* path, char** title, char** description);

/* Gives back a string of kvl_photo_text_read; NULL is allowed. */
void kvl_photo_text_free(char* text);

/* The names the program looks the functions up by. */
#define KVL_PHOTO_TEXT_INTERFACE_FUNCTION "kvl_photo_text_interface"
#define KVL_PHOTO_TEXT_READ_FUNCTION "kvl_photo_text_read"
#define KVL_PHOTO_TEXT_FREE_FUNCTION "kvl_photo_text_free"

#ifdef __cplusplus
}
#endif
