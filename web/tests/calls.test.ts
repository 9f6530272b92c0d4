import { describe, expect, it } from 'vitest';
import { PURE_TRANSFORMS, failureReason, mayResend, statusMessage } from '../studio/history/errors';

describe('messages of a failed processing call', () => {
  it.each([
    { why: 'the server message wins', status: 422, body: { error: 'Không tìm thấy khuôn mặt' }, want: 'Không tìm thấy khuôn mặt' },
    { why: 'detail when there is no error field', status: 400, body: { detail: 'thiếu ảnh' }, want: 'thiếu ảnh' },
    { why: 'a structured detail is shown as text', status: 422, body: { detail: [{ loc: 'file' }] }, want: '[{"loc":"file"}]' },
    { why: '503 without a body: service unreachable', status: 503, body: null, want: 'Máy chủ xử lý ảnh không phản hồi — các chức năng AI tạm ngưng' },
    { why: '502 too', status: 502, body: {}, want: 'Máy chủ xử lý ảnh không phản hồi — các chức năng AI tạm ngưng' },
    { why: 'other 5xx', status: 500, body: null, want: 'Máy chủ gặp lỗi (500)' },
    { why: '4xx without message', status: 413, body: 'not json', want: 'Lỗi xử lý (413) - thử lại' },
  ])('$why', ({ status, body, want }) => {
    expect(statusMessage(status, body)).toBe(want);
  });
});

describe('resending', () => {
  it('lists the 21 pure transforms', () => {
    expect(PURE_TRANSFORMS).toHaveLength(21);
  });

  it.each([
    { why: 'a 503 on a pure transform', path: '/retouch', status: 503, want: true },
    { why: 'no reply on a pure transform', path: '/adjust', status: undefined, want: true },
    { why: 'a pure transform with a query', path: '/levels?x=1', status: 500, want: true },
    { why: 'never a 4xx', path: '/retouch', status: 422, want: false },
    { why: 'never a path that is not a pure transform', path: '/remove-bg', status: 503, want: false },
    { why: 'a longer path is not the transform itself', path: '/retouch-pro', status: 503, want: false },
  ])('$why', ({ path, status, want }) => {
    expect(mayResend(path, status)).toBe(want);
  });

  it.each([
    [undefined, null, 'đường truyền tới máy chủ bị đứt giữa chừng'],
    [503, 'bận', 'máy chủ báo lỗi 503'],
    [422, null, 'máy chủ từ chối yêu cầu (422)'],
    [422, 'Không có mặt', 'Không có mặt'],
  ])('failure reason of %s / %s', (status, own, want) => {
    expect(failureReason(status, own)).toBe(want);
  });
});
