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
    <name>zuzu::gui::TFrmEdit</name>
    <message>
        <source>对话学习</source>
        <translation>Teach</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>问题</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>回答%1</source>
        <translation>Answer %1</translation>
    </message>
    <message>
        <source>至少要有一个备选答案。</source>
        <translation>Give at least one answer.</translation>
    </message>
    <message>
        <source>附加命令行</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>附加命令是执行此对话时的操作，可以是命令也可以是网址        </source>
        <translation>The command runs when this answer is given: a program or a web address        </translation>
    </message>
    <message>
        <source>例如 mspaint  或  http://www.zuzu-pet.example  </source>
        <translation>e.g. mspaint  or  http://www.zuzu-pet.example  </translation>
    </message>
    <message>
        <source>&amp;D加入并重置</source>
        <translation>&amp;Teach and clear</translation>
    </message>
    <message>
        <source>&amp;S加入并保留</source>
        <translation>Teach and &amp;keep</translation>
    </message>
    <message>
        <source>&amp;C重置</source>
        <translation>&amp;Clear</translation>
    </message>
    <message>
        <source>我同意上传</source>
        <translation>Share what I teach</translation>
    </message>
    <message>
        <source>下载知识</source>
        <translation>Download knowledge</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>选择要编辑的知识库文件</source>
        <translation>Choose a knowledge file to edit</translation>
    </message>
    <message>
        <source>选择知识库文件</source>
        <translation>Choose a knowledge file</translation>
    </message>
    <message>
        <source>知识库文件 (*.aiml);;All files (*)</source>
        <translation>Knowledge files (*.aiml);;All files (*)</translation>
    </message>
    <message>
        <source>共享知识里有 %1 个问题，其中 %2 个是新的。</source>
        <translation>The shared knowledge holds %1 questions, %2 of them new.</translation>
    </message>
    <message>
        <source>有 %1 个不是网址的附加命令已经去掉。</source>
        <translation>%1 commands that were not web addresses were left out.</translation>
    </message>
    <message>
        <source>
要把它们保存到 %1 并马上学会吗？</source>
        <translation>
Save them to %1 and learn them now?</translation>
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
<context>
    <name>zuzu::gui::TfrmReg</name>
    <message>
        <source>连不上排行榜服务器</source>
        <translation>Cannot reach the leaderboard server</translation>
    </message>
    <message>
        <source>zh-CN</source>
        <comment>the language of the page, as HTML names it</comment>
        <translation>en</translation>
    </message>
    <message>
        <source>Zuzu 精灵社区</source>
        <translation>Zuzu pet community</translation>
    </message>
    <message>
        <source>精灵试着打开 %1，可是那里没有服务器回答。也许服务器还没有启动，或者这台电脑没有连上网络。</source>
        <translation>The pet tried to open %1, but no server answered there. Perhaps the server has not been started yet, or this computer is not connected to the network.</translation>
    </message>
    <message>
        <source>想在自己的电脑上建一个排行榜，可以在终端里启动本地服务器：</source>
        <translation>To run a leaderboard on your own computer, start the local server in a terminal:</translation>
    </message>
    <message>
        <source>服务器的地址写在精灵文件夹里 config.ini 的 [links] 一节：</source>
        <translation>The server's address is in the [links] section of config.ini in the pet's folder:</translation>
    </message>
    <message>
        <source>服务器启动以后，点下面的“排行榜”再试一次。</source>
        <translation>Once the server is running, click &quot;Leaderboard&quot; below to try again.</translation>
    </message>
    <message>
        <source>注册排行榜</source>
        <translation>Join the leaderboard</translation>
    </message>
    <message>
        <source>提交</source>
        <translation>Submit</translation>
    </message>
    <message>
        <source>排行榜</source>
        <translation>Leaderboard</translation>
    </message>
    <message>
        <source>论坛</source>
        <translation>Forum</translation>
    </message>
    <message>
        <source>论坛地址 %1</source>
        <translation>Forum: %1</translation>
    </message>
    <message>
        <source>网页组件无法启动，排行榜暂时不能显示。</source>
        <translation>The web component could not start, so the leaderboard cannot be shown for now.</translation>
    </message>
    <message>
        <source>排行榜只需要注册一次，你已经注册过了，你的ID是: %1</source>
        <translation>You need to join the leaderboard only once. You have already joined; your ID is: %1</translation>
    </message>
</context>
</TS>
