#pragma once

class QWidget;

namespace vorel {

class NetClass;

// "用户论坛": the forum window, modal. A failure fetching the first page
// raises before any window shows.
void ShowForum(QWidget* owner, NetClass& net);
// "公告信息": the announcements window, modal, starting with the latest one.
void ShowBulletins(QWidget* owner, NetClass& net);

} // namespace vorel
