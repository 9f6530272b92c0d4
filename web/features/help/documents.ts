// The documents the About box links to. Their wording is the product owner's;
// a document without text yet shows a notice that points to the web site.
import { t, type PlainKey } from '../../i18n';

export interface DocumentLink {
  readonly title: PlainKey;
  /** The document's plain text; empty until the owner supplies it. */
  readonly text: string;
}

const OPEN_SOURCE = [
  'Norvan Studio được xây dựng trên các phần mềm nguồn mở sau, mỗi phần theo giấy phép của nó:',
  '',
  '• Qt 6 (Widgets, WebEngine, WebChannel, Network) — GNU LGPL phiên bản 3',
  '• Chromium (qua Qt WebEngine) — giấy phép BSD và các giấy phép đi kèm',
  '• OpenCV 4 — Apache License 2.0',
  '• libsodium — ISC License',
  '• cpp-httplib — MIT License',
  '• SQLite — phạm vi công cộng',
  '• Brotli — MIT License',
  '• Phông chữ Inter — SIL Open Font License 1.1',
  '',
  'Toàn văn các giấy phép có trong thư mục cài đặt và trên trang web Norvan Studio.',
].join('\n');

export const DOCUMENTS: readonly DocumentLink[] = [
  { title: 'about.doc.privacy', text: '' },
  { title: 'about.doc.terms', text: '' },
  { title: 'about.doc.openSource', text: OPEN_SOURCE },
  { title: 'about.doc.installLicence', text: '' },
];

/** The text the viewer shows for a document: its own, or the notice that it is on its way. */
export function documentText(doc: DocumentLink): string {
  return doc.text.trim() ? doc.text : t('about.doc.pending', { title: t(doc.title) });
}

/** The agreement the user accepts from the update dialog (its version is stored on acceptance). */
export const AGREEMENT_VERSION = 1;
export const AGREEMENT_TEXT = [
  'Thoả thuận cấp phép người dùng cuối — Norvan Studio',
  '',
  '1. Cấp phép. Bạn được cài đặt và sử dụng Norvan Studio trên các máy tính của mình để chỉnh sửa ảnh của bạn hoặc ảnh bạn có quyền sử dụng.',
  '',
  '2. Dữ liệu của bạn. Ảnh được xử lý trên máy của bạn, hoặc được gửi tới máy chủ xử lý bạn đã chọn chỉ để thực hiện thao tác bạn yêu cầu. Ảnh không được lưu lại trên máy chủ sau khi trả kết quả.',
  '',
  '3. Cập nhật. Ứng dụng có thể tự kiểm tra và tải bản cập nhật đã được ký; bản cập nhật chỉ được cài sau khi chữ ký hợp lệ.',
  '',
  '4. Giới hạn. Không được dịch ngược, bán lại hoặc phân phối lại ứng dụng nếu không có sự đồng ý bằng văn bản.',
  '',
  '5. Miễn trừ. Ứng dụng được cung cấp "nguyên trạng"; trong phạm vi pháp luật cho phép, nhà phát hành không chịu trách nhiệm về thiệt hại gián tiếp phát sinh từ việc sử dụng.',
  '',
  'Các phần mềm nguồn mở đi kèm tuân theo giấy phép riêng của chúng (xem "Giấy phép nguồn mở" trong hộp Về Norvan).',
].join('\n');
