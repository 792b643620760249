#!/bin/sh
# clip3d on a video file: one encode holds every rate up to the coded one; lower rates, smaller sizes
# and lower frame rates come out of the same file. Writes its files into the current directory.
# Usage: clip3d_example.sh [MOVIE]   (without one, FFmpeg writes a 40-frame test pattern, movie.mp4)
set -eu
movie=${1:-movie.mp4}
[ -f "$movie" ] || ffmpeg -v error -f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 40 "$movie"

clip3d encode "$movie" movie.clip --rate 1             # up to 1 bit per luma pixel
clip3d info movie.clip                                 # groups, planes, bytes and rates
clip3d decode movie.clip back.mkv --rate 0.25          # any lower rate: an earlier stop in the same bytes
clip3d cut movie.clip small.clip --rate 0.25           # a file of that rate, without decoding
clip3d decode movie.clip quarter.y4m --scale 4 --frame-step 2   # 1/4 of the size at half the frame rate
clip3d report "$movie" --rates 0.1,0.25,0.5,1 --csv rd.csv     # PSNR and time at each rate
