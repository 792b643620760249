// The module's side of the table: FFmpeg's readers and writers behind the factories clip3d calls.
#include "png_pictures.h"
#include "video_file_sink.h"
#include "video_file_source.h"
#include "video_files.h"

namespace {

std::unique_ptr<clip3d::Frame_Source> Open_Source(const std::string &path, clip3d::Frame_Timing timing,
                                                  long first_number) {
  return std::make_unique<clip3d::Video_File_Source>(path, first_number, timing);
}

const clip3d::Video_Files table = {clip3d::video_files_interface, Open_Source, clip3d::Open_Video_File_Sink,
                                   clip3d::Png_Picture_Writer};

} // namespace

extern "C" __attribute__((visibility("default"))) const clip3d::Video_Files *clip3d_video_files() { return &table; }
