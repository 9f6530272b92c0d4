// The one shape in which a record is created: by import.
import type { ImageRecord } from '../types';

export function makeRecord(file: File): ImageRecord {
  return {
    file,
    name: file.name,
    hist: [file],
    histAdj: [null],
    miscHist: [null],
    hi: 0,
    blob: file,
    url: URL.createObjectURL(file),
    origUrl: URL.createObjectURL(file),
    score: null,
    status: null,
    edited: false,
    analysis: null,
    analyzing: false,
    rating: 0,
  };
}
