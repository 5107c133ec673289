// The one function of libvdirsetup.so, for installers: makes the web server
// serve the program directory `path` under the virtual directory `name`
// (created, or updated when it exists) with its programs executable by
// anonymous users and plain reading and writing of its files off.
//
// Returns 0, or an error code from 2 to 13 (see vdirsetup_error.h). Nothing
// is kept between calls; calls are made one at a time.
#ifndef VDIRSETUP_VDIRSETUP_H_
#define VDIRSETUP_VDIRSETUP_H_

#ifdef __cplusplus
extern "C" {
#endif

__attribute__((visibility("default"))) int create_iis_virtual_directory(const char* name,
                                                                        const char* path);

#ifdef __cplusplus
}
#endif

#endif  // VDIRSETUP_VDIRSETUP_H_
