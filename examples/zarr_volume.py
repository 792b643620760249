#!/usr/bin/python3
"""A real 16-bit volume into a zarr array coded with lossy_gray, written and read in parallel by Dask: the fMRI
run that nibabel's tests ship (python3-nibabel), stored at a PSNR target, read back whole and as a quick look
at a tenth of a bit per sample.

    /usr/bin/python3 examples/zarr_volume.py [FOLDER]    # FOLDER/fmri.zarr (default: a temporary folder)
"""
import pathlib
import sys
import tempfile

import dask.array as da
import nibabel
import numpy as np

from lossy_gray.numcodecs import LossyGray, open_array


def fmri_run():
    """(time, slice, row, column) samples of 11 bits, as uint16."""
    path = pathlib.Path(nibabel.__file__).parent / "tests" / "data" / "example4d.nii.gz"
    samples = np.asarray(nibabel.load(str(path)).dataobj)  # (column, row, slice, time) int16, none negative
    return np.ascontiguousarray(samples.transpose(3, 2, 1, 0)).astype(np.uint16)


def main(folder):
    volume = fmri_run()
    store = str(pathlib.Path(folder) / "fmri.zarr")
    # One chunk per time point: each is coded as a clip of 24 slices of 96 x 128, in parallel.
    da.from_array(volume, chunks=(1, 24, 96, 128)).to_zarr(store, compressor=LossyGray(psnr=45, bits=12))

    # open_array is zarr.open_array whose errors name a damaged chunk; plain zarr.open_array reads it too.
    stored = open_array(store)
    back = da.from_zarr(stored).compute()
    look = da.from_zarr(open_array(store, read_rate=0.1)).compute()

    coded = stored.nbytes_stored
    print(f"volume {volume.shape} uint16, {volume.nbytes} bytes; stored {coded} bytes "
          f"({8 * coded / volume.size:.3f} bits per sample) with {stored.compressor}")
    for name, frames in (("read back", back), ("quick look at 0.1", look)):
        error = frames.astype(np.float64) - volume
        # The PSNR of the mean squared error over each chunk is what the target holds to.
        psnr = 10 * np.log10(4095 ** 2 / np.mean(error ** 2))
        print(f"{name}: PSNR {psnr:.2f} dB (peak 4095), largest error {int(np.abs(error).max())}")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        main(sys.argv[1])
    else:
        with tempfile.TemporaryDirectory() as scratch:
            main(scratch)
