<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>zuzu::gui::TFoundFilesModel</name>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>路径</source>
        <translation>Path</translation>
    </message>
</context>
<context>
    <name>zuzu::gui::TFrmScan</name>
    <message>
        <source>扫描文件</source>
        <translation>Scan Files</translation>
    </message>
    <message>
        <source>要扫描的目录是     </source>
        <translation>Folder to scan:     </translation>
    </message>
    <message>
        <source>       搜索后系统可以了解各种
文件的存放位置，可以通过&quot;
我想运行某程序&quot;、&quot;我要看某
电影&quot;的方式调用文件。</source>
        <translation>After a scan the pet knows
where your files are: say
&quot;I want to run some program&quot;
or &quot;I want to watch some film&quot;
to open them.</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>暂停搜索</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>恢复搜索</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>要扫描的目录是    </source>
        <translation>Folder to scan:    </translation>
    </message>
    <message>
        <source>扫描中...</source>
        <translation>Scanning...</translation>
    </message>
    <message>
        <source>找到文件  %1个文件</source>
        <translation>Found  %1 files</translation>
    </message>
    <message>
        <source>扫描完成</source>
        <translation>  scan finished</translation>
    </message>
    <message>
        <source>再次扫描   </source>
        <translation>Scan again   </translation>
    </message>
</context>
<context>
    <name>zuzu::gui::TFrmView</name>
    <message>
        <source>卡通属性</source>
        <translation>Pet Status</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>zuzu::gui::TFrmZuzuMain</name>
    <message>
        <source>乐乐雀系列 3.21</source>
        <translation>Zuzu 3.21</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Tips</translation>
    </message>
    <message>
        <source>领养</source>
        <translation>Adopt</translation>
    </message>
    <message>
        <source>教它回答问题</source>
        <translation>Teach it to answer</translation>
    </message>
    <message>
        <source>用户功能</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>卡通的属性</source>
        <translation>Pet status</translation>
    </message>
    <message>
        <source>扫描文件</source>
        <translation>Scan Files</translation>
    </message>
    <message>
        <source>扫描后它就知道各种文件的存放位置</source>
        <translation>After a scan it knows where your files are</translation>
    </message>
    <message>
        <source>教它对话</source>
        <translation>Teach it</translation>
    </message>
    <message>
        <source>如果它不会回答，在这里教它</source>
        <translation>When it cannot answer, teach it here</translation>
    </message>
    <message>
        <source>排行榜  &amp;&amp;  论坛</source>
        <translation>Leaderboard  &amp;&amp;  Forum</translation>
    </message>
    <message>
        <source>开机时启动乐乐雀</source>
        <translation>Start Zuzu with the session</translation>
    </message>
    <message>
        <source>关于..</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>程序制作：    乐乐雀工作室    zuzu-dev@example.org	
美工设计：    乐乐雀画室    zuzu-art@example.org	
	
有问题就给我们来信吧！</source>
        <translation>Program:    Zuzu Studio    zuzu-dev@example.org	
Artwork:    Zuzu Art Room    zuzu-art@example.org	
	
Write to us with any question!</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
</context>
<context>
    <name>zuzu::gui::TfrmLoadAGT</name>
    <message>
        <source>新领养一个宠物</source>
        <translation>Adopt a New Pet</translation>
    </message>
    <message>
        <source>动作预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>从文件打开</source>
        <translation>Open a file</translation>
    </message>
    <message>
        <source>就要它了！</source>
        <translation>This one!</translation>
    </message>
    <message>
        <source>先从文件打开一个角色</source>
        <translation>Open a character file first</translation>
    </message>
    <message>
        <source>宠物信息</source>
        <translation>Pet</translation>
    </message>
    <message>
        <source>宠物身份证号码</source>
        <translation>Pet ID</translation>
    </message>
    <message>
        <source>主人的名字</source>
        <translation>Owner's name</translation>
    </message>
    <message>
        <source>宠物的名字</source>
        <translation>Pet's name</translation>
    </message>
    <message>
        <source>宠物出生时间</source>
        <translation>Born</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>角色信息</source>
        <translation>Character</translation>
    </message>
    <message>
        <source>角色简介</source>
        <translation>About it</translation>
    </message>
    <message>
        <source>作者：</source>
        <translation>Author:</translation>
    </message>
    <message>
        <source>角色文件 (*.AGT *.agt)</source>
        <translation>Character files (*.AGT *.agt)</translation>
    </message>
    <message>
        <source>只能养一个宠物，你确定要它了吗？</source>
        <translation>You can raise only one pet. Are you sure you want this one?</translation>
    </message>
    <message>
        <source>领养成功，你的宠物ID号是</source>
        <translation>Adopted! Your pet's ID is </translation>
    </message>
</context>
</TS>
