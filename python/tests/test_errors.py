"""Each wrong argument and each kind of bad data raises the documented exception with a message naming
the fault, and the interpreter goes on."""
import numpy as np
import pytest

import lossy_gray
from conftest import make_frames

MONO = make_frames(3, 6, 5)
COLOUR = make_frames(3, 6, 6, "420")
CLIP = lossy_gray.encode(make_frames(20, 6, 5), 1.0, threads=1)
GROUP_ONE_STREAM = len(CLIP) // 2  # a byte inside the first group's stream


def damaged(data, at):
    return data[:at] + bytes([data[at] ^ 0x55]) + data[at + 1:]


# call, exception, words the message must hold
CASES = [
    ("float frames", lambda: lossy_gray.encode(MONO.astype(np.float32), 1), TypeError, "float32"),
    ("int16 frames", lambda: lossy_gray.encode(MONO.astype(np.int16), 1), TypeError, "int16"),
    ("a list of frames", lambda: lossy_gray.encode(MONO.tolist(), 1), TypeError,
     "frames is a list of numbers of shape (3, 6, 5); a (frames, height, width) uint8 or uint16 numpy array"),
    ("a 2-D list", lambda: lossy_gray.encode([[1, 2], [3, 4]], 0.5), TypeError,
     "frames is a list of numbers of shape (2, 2); a (frames, height, width) uint8 or uint16 numpy array, or a "
     "tuple of three such planes (Y, U, V) is expected: (2, 2) is one (height, width) frame"),
    ("a list of 2-D arrays", lambda: lossy_gray.encode(list(MONO), 1), ValueError,
     "frames is a list of 3 (height, width) arrays of shape (6, 5)"),
    ("a list of other things", lambda: lossy_gray.encode(["a", "b"], 1), TypeError, "not a block of numbers"),
    ("an empty tuple", lambda: lossy_gray.encode((), 1), TypeError, "frames is an empty tuple"),
    ("a string", lambda: lossy_gray.encode("frames", 1), TypeError, "str"),
    ("2-D frames", lambda: lossy_gray.encode(MONO[0], 1), ValueError,
     "frames has shape (6, 5); a (frames, height, width) array is expected: (6, 5) is one (height, width) frame, "
     "frames[None] is a clip of that frame"),
    ("a 2-D plane", lambda: lossy_gray.encode((COLOUR[0][0], COLOUR[1], COLOUR[2]), 1), ValueError,
     "plane Y of frames has shape (6, 6)"),
    ("4-D frames", lambda: lossy_gray.encode(MONO[..., None], 1), ValueError, "shape"),
    ("RGB frames", lambda: lossy_gray.encode(np.zeros((2, 4, 4, 3), np.uint8), 1), ValueError,
     "colour frames are a tuple of three planes (Y, U, V), not an array of RGB pixels"),
    ("no frame", lambda: lossy_gray.encode(MONO[:0], 1), ValueError, "no frame"),
    ("too wide", lambda: lossy_gray.encode(np.zeros((1, 1, 8193), np.uint8), 1), ValueError, "8193x1"),
    ("two planes", lambda: lossy_gray.encode(COLOUR[:2], 1), ValueError, "not 2"),
    ("mixed dtypes", lambda: lossy_gray.encode((COLOUR[0], COLOUR[1].astype(np.uint16), COLOUR[2]), 1),
     TypeError, "the planes of frames have dtypes uint8, uint16, uint8"),
    ("chroma planes of no layout", lambda: lossy_gray.encode((COLOUR[0], COLOUR[0][:, :4], COLOUR[0][:, :4]), 1),
     ValueError, "fit no layout"),
    ("chroma given wrong", lambda: lossy_gray.encode(COLOUR, 1, chroma="444"), ValueError, "444"),
    ("chroma unknown", lambda: lossy_gray.encode(COLOUR, 1, chroma="411"), ValueError, "'411'"),
    ("chroma for mono", lambda: lossy_gray.encode(MONO, 1, chroma="420"), ValueError, "three planes"),
    ("planes of unequal length", lambda: lossy_gray.encode((COLOUR[0], COLOUR[1][:2], COLOUR[2]), 1), ValueError,
     "different numbers of frames"),
    ("ambiguous chroma", lambda: lossy_gray.encode((MONO[:, :1, :1],) * 3, 1), ValueError, "chroma="),
    ("no rate", lambda: lossy_gray.encode(MONO), ValueError, "rate or a psnr"),
    ("rate zero", lambda: lossy_gray.encode(MONO, 0), ValueError, "rate 0 must be above 0"),
    ("rate too high", lambda: lossy_gray.encode(MONO, 2e8), ValueError, "rate 2"),
    ("rate a string", lambda: lossy_gray.encode(MONO, "1"), TypeError, "rate"),
    ("psnr too high", lambda: lossy_gray.encode(MONO, psnr=300), ValueError, "psnr 300"),
    ("psnr the ceiling cannot reach", lambda: lossy_gray.encode(MONO, 0.1, psnr=90), lossy_gray.Error,
     "target PSNR 90.00 dB not reached"),
    ("psnr kind unknown", lambda: lossy_gray.encode(MONO, psnr=30, psnr_kind="mean"), ValueError, "'mean'"),
    ("allocation unknown", lambda: lossy_gray.encode(COLOUR, 1, allocation="luma"), ValueError, "'luma'"),
    ("bits too many", lambda: lossy_gray.encode(MONO, 1, bits=17), ValueError, "bits 17"),
    ("bits 8 on uint16", lambda: lossy_gray.encode(MONO.astype(np.uint16), 1, bits=8), ValueError, "uint8"),
    ("sample above the depth", lambda: lossy_gray.encode(np.full((1, 2, 2), 1024, np.uint16), 1, bits=10),
     lossy_gray.Error, "10"),
    ("smoothing 8", lambda: lossy_gray.encode(MONO, 1, smoothing=8), lossy_gray.Error, "smoothing"),
    ("metadata a string", lambda: lossy_gray.encode(MONO, 1, metadata="interlacing"), TypeError,
     "a dict of texts or (key, value) pairs of texts, not str"),
    ("metadata a number", lambda: lossy_gray.encode(MONO, 1, metadata=5), TypeError, "not int"),
    ("fps a number", lambda: lossy_gray.encode(MONO, 1, fps=25), TypeError, "(numerator, denominator), not 25"),
    ("groups a number", lambda: lossy_gray.encode(MONO, 1, groups=2), TypeError, "not 2"),
    ("metadata not texts", lambda: lossy_gray.encode(MONO, 1, metadata={"interlacing": 1}), TypeError, "texts"),
    ("metadata with a NUL", lambda: lossy_gray.encode(MONO, 1, metadata={"a\0b": "c"}), ValueError, "NUL"),
    ("metadata key too long", lambda: lossy_gray.encode(MONO, 1, metadata={"k" * 256: "v"}), lossy_gray.Error,
     "255"),
    ("groups backwards", lambda: lossy_gray.encode(MONO, 1, groups=(3, 2)), ValueError, "before the first"),
    ("decode a rate above the coded one", lambda: lossy_gray.decode(CLIP, 1.5), ValueError,
     "above the clip's coded rate 1"),
    ("cut without a rate", lambda: lossy_gray.cut(CLIP, None), TypeError, "rate must be a number, not NoneType"),
    ("file version unknown", lambda: lossy_gray.encode(MONO, 1, file_version=4), ValueError,
     "file_version 4 is not 0 (the newest), 1, 2 or 3"),
    ("cut a rate above the coded one", lambda: lossy_gray.cut(CLIP, 2), ValueError, "above"),
    ("decode a negative rate", lambda: lossy_gray.decode(CLIP, -1), ValueError, "rate -1"),
    ("decode frames beyond the end", lambda: lossy_gray.decode(CLIP, frames=(18, 21)), ValueError, "20 frames"),
    ("decode frames with a step", lambda: lossy_gray.decode(CLIP, frames=slice(0, 4, 2)), ValueError, "step"),
    ("decode frames of three numbers", lambda: lossy_gray.decode(CLIP, frames=(1, 2, 3)), TypeError,
     "not (1, 2, 3)"),
    ("decode a string", lambda: lossy_gray.decode("clip"), TypeError, "bytes"),
    ("decode at a scale the streams do not hold", lambda: lossy_gray.decode(CLIP, scale=16), lossy_gray.Error,
     "scale 16 is not available"),
    ("decode at a frame step of no power of two", lambda: lossy_gray.decode(CLIP, frame_step=3), lossy_gray.Error,
     "frame step 3"),
    ("decode at a scale of 0", lambda: lossy_gray.decode(CLIP, scale=0), ValueError, "scale 0"),
    ("decode reduced frames beyond the end", lambda: lossy_gray.decode(CLIP, frame_step=4, frames=(4, 6)),
     ValueError, "5 frames"),
    ("decode bytes that are no clip", lambda: lossy_gray.decode(b"not a clip file at all, not at all"),
     lossy_gray.Error, ""),
    ("decode a damaged group", lambda: lossy_gray.decode(damaged(CLIP, GROUP_ONE_STREAM)), lossy_gray.Error,
     "group 1"),
    ("decode a damaged header", lambda: lossy_gray.decode(damaged(CLIP, 9)), lossy_gray.Error, ""),
    ("decode a file cut short", lambda: lossy_gray.decode(CLIP[:-30]), lossy_gray.Error, ""),
    ("decode nothing", lambda: lossy_gray.decode(b""), lossy_gray.Error, ""),
    ("info of no clip", lambda: lossy_gray.info(b"\0" * 64), lossy_gray.Error, ""),
    ("extract group 0", lambda: lossy_gray.extract(CLIP, 0), ValueError, "group number 0"),
    ("extract a group past the end", lambda: lossy_gray.extract(CLIP, 9), lossy_gray.Error, "9"),
    ("join nothing", lambda: lossy_gray.join([]), ValueError, "at least one"),
    ("join one clip's bytes", lambda: lossy_gray.join(CLIP), TypeError, "not one bytes object"),
    ("join a text part", lambda: lossy_gray.join([CLIP, "part"]), TypeError, "parts[1] must be bytes, not str"),
    ("join more names than parts", lambda: lossy_gray.join([CLIP], names=["a", "b"]), ValueError,
     "2 names for 1 parts"),
    ("join with one text for names", lambda: lossy_gray.join([CLIP], names="ab"), TypeError,
     "names must be a list of texts, one per part, not the one text 'ab'"),
    ("join a clip with itself", lambda: lossy_gray.join([CLIP, CLIP]), lossy_gray.Error, ""),
    ("psnr of different shapes", lambda: lossy_gray.psnr(MONO, MONO[:2]), ValueError, "differ in shape"),
    ("psnr of different dtypes", lambda: lossy_gray.psnr(MONO, MONO.astype(np.uint16)), TypeError, "dtype"),
    ("psnr of a 2-D array", lambda: lossy_gray.psnr(MONO[0], MONO[0]), ValueError, "a has shape (6, 5)"),
    ("psnr of a list", lambda: lossy_gray.psnr(MONO, MONO.tolist()), TypeError, "b is a list"),
    ("psnr with peak 0", lambda: lossy_gray.psnr(MONO, MONO, peak=0), ValueError, "peak"),
]


@pytest.mark.parametrize("call, error, words", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_fault_raises_named_error(call, error, words):
    with pytest.raises(error) as caught:
        call()
    assert words in str(caught.value)
    assert str(caught.value)  # never an empty message


def test_library_errors_carry_status_and_are_value_errors():
    with pytest.raises(ValueError) as caught:
        lossy_gray.decode(damaged(CLIP, GROUP_ONE_STREAM))
    error = caught.value
    assert isinstance(error, lossy_gray.Error)
    assert (error.status, error.code) == ("corrupt", 2)
    assert error.message and error.message in str(error)
    # The interpreter goes on: the same call on whole data works.
    assert lossy_gray.decode(CLIP).shape == (20, 6, 5)


def test_error_survives_pickling():
    # Dask sends a task's exception back to the client.
    import pickle
    error = pickle.loads(pickle.dumps(lossy_gray.Error("group 2 damaged", 2, "corrupt or damaged data")))
    assert (error.message, error.code, error.status) == ("group 2 damaged", 2, "corrupt")
